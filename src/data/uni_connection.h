#pragma once

#include <QDateTime>
#include "core/error.h"
#include "data/statement.h"
#include "data/statement_watchdog.h"

#include <QString>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ledora {

class UniQuery;
class SqlDialect;
struct ProviderSettings;
class ResultSet;
class StatementRunner;

// The session with the server is gone (server down or restarted, network dropped): the connection
// is closed, and only connecting afresh ("서버연결") can go on.
class ConnectionLost : public Error {
public:
    using Error::Error;
};

// What a traced text is: a statement the program built, one that opens or ends a unit of work, one
// that sets the session up after connecting, or a read of the rows a unit changes, for the journal
// of the run.
enum class TraceKind { Statement, Unit, Session, Journal };

// What a trace hook reads: the statement's text, or only that a statement is on its way (a count,
// the window that keeps answering). For the latter alone no text is written out, and the text they
// get may be empty.
enum class TraceReads { Text, Nothing };

// The program's one database connection. The server address is "host:port:sid"; the host picks the
// provider (sqlite:NAME, odbc:CONNECTION-STRING, anything else Oracle).
class UniConnection {
public:
    using TraceHook = std::function<void(const QString& statement, TraceKind kind)>;
    // Called once a statement has run or failed, with the query's name (the connection's for the
    // statements of units of work); must not throw.
    using TimedTraceHook = std::function<void(const QString& statement, const QString& queryName,
                                              const QDateTime& sent, std::chrono::nanoseconds took, bool failed)>;

    explicit UniConnection(QString name = QStringLiteral("UniConnection1"));
    ~UniConnection();
    UniConnection(const UniConnection&) = delete;
    UniConnection& operator=(const UniConnection&) = delete;

    // Setting a different value closes an open connection; the same value changes nothing.
    void setServer(const QString& server);
    void setUsername(const QString& username);
    void setPassword(const QString& password);
    // A session that only reads: an SQLite site is opened read-only and left as it is (a read-only
    // file or folder is fine then), and a unit of work is refused. The same rule as above.
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }
    const QString& Server() const { return server_; }
    // The server as the operator wrote it, password masked: what messages and journals show.
    QString serverShown() const;
    const QString& Username() const { return username_; }
    const QString& Password() const { return password_; }

    // No-op when open; otherwise connects, giving up after connectTimeoutSeconds(), or throws
    // ledora::Error naming the server as tried, then why (the driver's text).
    void Open();
    void Close();
    bool Connected() const;

    // Hooks see every statement text as the program built it, before it goes to the server, and
    // the statements that open and end units of work. Several may listen (a trace file, the window
    // that keeps answering, a test); addTraceHook returns what removeTraceHook takes.
    int addTraceHook(TraceHook hook, TraceReads reads = TraceReads::Text);
    void removeTraceHook(int id);
    void setTraceHook(TraceHook hook, TraceReads reads = TraceReads::Text);  // the only hook from now on
    // Also sees when each statement was sent and how long it took.
    void setTimedTraceHook(TimedTraceHook hook) { timedTrace_ = std::move(hook); }

    // For the query objects: trace.
    void trace(const QString& statement, TraceKind kind = TraceKind::Statement) const;

    // A unit of work (see UnitOfWork): begin takes the write lock on ledora; a lock not granted in
    // time throws a message saying another program is writing. Rollback never throws.
    void beginUnit();
    void commitUnit();
    bool rollbackUnit() noexcept;
    bool inUnit() const { return inUnit_; }
    const SqlDialect& dialect() const;

    // What tells the connected database apart from every other, read once per session (empty where
    // the engine offers nothing: then the server as given stands alone).
    const QString& siteIdentity();

    // Traces the statement's text, runs it (or the steps the engine runs in its place, as one unit)
    // with its values bound and, when rows is given, reads the whole result. Throws ledora::Error
    // with the driver's message.
    void run(const Statement& statement, const QString& queryName, ResultSet* rows = nullptr,
             TraceKind kind = TraceKind::Statement);
    void run(const QString& statement, const QString& queryName, ResultSet* rows = nullptr,
             TraceKind kind = TraceKind::Statement)
    {
        run(Statement(statement), queryName, rows, kind);
    }
    const QString& name() const { return name_; }

    // Closing the connection closes its queries, as the rows they hold belong to that session.
    void attach(UniQuery* query);
    void detach(UniQuery* query);

private:
    QString name_;
    QString connectionId_;
    QString server_;
    QString username_;
    QString password_;
    void sendUnitStatement(const QString& statement);
    // Throws the operator's message for a refused statement: a lock not granted, a lost connection
    // (which also closes this one), or the statement and its table, then the driver's text.
    [[noreturn]] void failStatement(const Statement& statement, const QString& driverText, const QString& queryName = {});
    void openSession();
    void openDatabase(const ProviderSettings& provider);
    QString listSiteTables(QStringList& tables);
    void dropSession();

    bool readOnly_ = false;
    bool open_ = false;
    bool inUnit_ = false;
    std::unique_ptr<SqlDialect> dialect_;
    std::unique_ptr<StatementRunner> runner_;
    QSqlDatabase db_;
    struct Hook {
        int id;
        TraceHook hook;
        TraceReads reads;
    };
    // Replaced, never changed in place: a hook may add or remove hooks while the list is called.
    std::shared_ptr<const std::vector<Hook>> traceHooks_ = std::make_shared<std::vector<Hook>>();
    bool textRead() const;
    int nextTraceHook_ = 0;
    TimedTraceHook timedTrace_;
    std::vector<UniQuery*> queries_;
    std::optional<QString> site_;
    StatementWatchdog watchdog_;
};

} // namespace ledora
