#pragma once

#include <QString>
#include <QSqlDatabase>
#include <functional>

namespace ledora {

// The program's one database connection. The server address is "host:port:sid"; the host picks the
// provider (sqlite:NAME, odbc:CONNECTION-STRING, anything else Oracle).
class UniConnection {
public:
    using TraceHook = std::function<void(const QString& statement)>;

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

    // For the query objects: trace, translate for the provider, and the Qt handle.
    void trace(const QString& statement) const;
    QString translate(const QString& statement) const;
    QSqlDatabase database() const;
    const QString& name() const { return name_; }

private:
    QString name_;
    QString connectionId_;
    QString server_;
    QString username_;
    QString password_;
    bool open_ = false;
    bool sequenceAsTable_ = false;
    TraceHook trace_;
};

} // namespace ledora
