#pragma once

#include <QString>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace ledora {

class UniQuery;
class SqlDialect;

// What a traced text is: a statement the program built, one that opens or ends a unit of work, or a
// read of the rows a unit changes, for the journal of the run.
enum class TraceKind { Statement, Unit, Journal };

// The program's one database connection. The server address is "host:port:sid"; the host picks the
// provider (sqlite:NAME, odbc:CONNECTION-STRING, anything else Oracle).
class UniConnection {
public:
    using TraceHook = std::function<void(const QString& statement, TraceKind kind)>;

    explicit UniConnection(QString name = QStringLiteral("UniConnection1"));
    ~UniConnection();
    UniConnection(const UniConnection&) = delete;
    UniConnection& operator=(const UniConnection&) = delete;

    // Setting a different value closes an open connection; the same value changes nothing.
    void setServer(const QString& server);
    void setUsername(const QString& username);
    void setPassword(const QString& password);
    const QString& Server() const { return server_; }
    const QString& Username() const { return username_; }
    const QString& Password() const { return password_; }

    void Open();   // no-op when open; otherwise connects or throws ledora::Error with the driver's message
    void Close();
    bool Connected() const;

    // Sees every statement text as the program built it, before it goes to the server, and the
    // statements that open and end units of work.
    void setTraceHook(TraceHook hook) { trace_ = std::move(hook); }

    // For the query objects: trace, and translate for the engine.
    void trace(const QString& statement, TraceKind kind = TraceKind::Statement) const;
    QStringList translateSteps(const QString& statement) const;  // run in order; the last one gives the rows

    // A unit of work (see UnitOfWork): begin takes the write lock on ledora; a lock not granted in
    // time throws a message saying another program is writing. Rollback never throws.
    void beginUnit();
    void commitUnit();
    bool rollbackUnit() noexcept;
    bool inUnit() const { return inUnit_; }
    const SqlDialect& dialect() const;

    // Statements sent since the connection opened, unit statements included.
    qint64 statementsSent() const { return sent_; }

    // Traces the statement, runs its steps as one unit and, when rows is given, reads the whole
    // result into columns and rows. Throws ledora::Error with the driver's message.
    void run(const QString& statement, const QString& queryName, QStringList* columns = nullptr,
             std::vector<std::vector<QVariant>>* rows = nullptr, TraceKind kind = TraceKind::Statement);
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
    [[noreturn]] void failStatement(const QString& statement, const QString& driverText);

    bool open_ = false;
    bool inUnit_ = false;
    qint64 sent_ = 0;
    std::unique_ptr<SqlDialect> dialect_;
    QSqlDatabase db_;
    TraceHook trace_;
    std::vector<UniQuery*> queries_;
};

} // namespace ledora
