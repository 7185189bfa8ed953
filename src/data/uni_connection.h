#pragma once

#include <QDateTime>
#include <QString>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <vector>

namespace ledora {

class UniQuery;

// The program's one database connection. The server address is "host:port:sid"; the host picks the
// provider (sqlite:NAME, odbc:CONNECTION-STRING, anything else Oracle).
class UniConnection {
public:
    using TraceHook = std::function<void(const QString& statement)>;
    // Called once a statement has run or failed; must not throw.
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
    const QString& Server() const { return server_; }
    const QString& Username() const { return username_; }
    const QString& Password() const { return password_; }

    void Open();   // no-op when open; otherwise connects or throws ledora::Error with the driver's message
    void Close();
    bool Connected() const;

    // Sees every statement text as the program built it, before it goes to the server.
    void setTraceHook(TraceHook hook) { trace_ = std::move(hook); }
    // Also sees when each statement was sent and how long it took.
    void setTimedTraceHook(TimedTraceHook hook) { timedTrace_ = std::move(hook); }

    // For the query objects: trace, and translate for the provider.
    void trace(const QString& statement) const;
    QStringList translateSteps(const QString& statement) const;  // run in order; the last one gives the rows

    // Traces the statement, runs its steps as one unit and, when rows is given, reads the whole
    // result into columns and rows. Throws ledora::Error with the driver's message.
    void run(const QString& statement, const QString& queryName, QStringList* columns = nullptr,
             std::vector<std::vector<QVariant>>* rows = nullptr);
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
    bool open_ = false;
    bool sequenceAsTable_ = false;
    QSqlDatabase db_;
    TraceHook trace_;
    TimedTraceHook timedTrace_;
    std::vector<UniQuery*> queries_;
};

} // namespace ledora
