#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ledora {

// "host:port:sid", split at the last two colons so that a host may itself hold colons
// ("sqlite:site.db", "odbc:DRIVER=...;Database=C:/x.db"). With fewer than two colons the whole
// text is the host.
struct ServerAddress {
    QString host;
    QString port;
    QString sid;
};
ServerAddress parseServerAddress(const QString& server);

// The address the connect handler makes of what the operator typed in the server field (or field 1
// of the settings file): the host, then Oracle's port and SID. Made here alone, for the window, the
// command line and the tests.
QString serverAddressOf(const QString& field);

enum class ProviderKind { Sqlite, Odbc, Oracle };

// Which provider a host reaches: "sqlite:" and "odbc:" in any case of letters, anything else Oracle.
ProviderKind providerKindOf(const QString& host);

// What the connection hands to QSqlDatabase for one server address and account.
struct ProviderSettings {
    ProviderKind kind = ProviderKind::Oracle;
    QString driver;         // Qt driver name: QSQLITE, QODBC or QOCI
    QString databaseName;   // file, ODBC connection string, or SID for QOCI
    QString hostName;       // QOCI only
    int port = -1;          // QOCI only
    QString userName;       // left empty where the connection string carries the account
    QString password;
    QString connectOptions;
};

using DriverAvailable = std::function<bool(const QString& driver)>;

// An SQLite site's settings for a session that only reads: the file opened read-only; immutable, as a
// file that nothing changes, where SQLite could not read it otherwise (a file in write-ahead-log mode
// in a folder that may not be written).
ProviderSettings readOnlySqlite(ProviderSettings settings, bool immutable);

// Picks the provider from the host and builds its settings; throws ledora::Error when the file of an
// sqlite: host is missing or no Qt driver can reach the host. The availability check is injectable
// so that the messages for missing drivers can be tested.
ProviderSettings chooseProvider(const QString& server, const QString& username, const QString& password,
                                const DriverAvailable& available);
ProviderSettings chooseProvider(const QString& server, const QString& username, const QString& password);

// How long a unit waits for another program's write lock on the site database before it gives up:
// LEDORA_LOCK_WAIT_MS, else 5 s.
int lockWaitMilliseconds();

// How long connecting may take before the driver gives up: LEDORA_CONNECT_TIMEOUT_S, else 15 s.
int connectTimeoutSeconds();

// How long one statement may take once connected: LEDORA_STATEMENT_TIMEOUT_S, else 300 s; 0 sets no
// limit.
int statementTimeoutSeconds();

// An ODBC attribute value in braces; a '}' inside is doubled.
QString odbcBraced(const QString& value);
// An ODBC attribute value as every common driver reads it: bare, and braced only where it must be
// (a ';', '{' or '}', or a leading blank). psqlODBC, for one, keeps braces as part of the value.
QString odbcValue(const QString& value);

// The Oracle Net descriptor of host, port and SID, with the connect time limit.
QString oracleDescriptor(const QString& host, const QString& port, const QString& sid);

// The QODBC connection string that reaches an Oracle server by host, port and SID through the ODBC
// driver registered as driverName.
QString oracleOdbcConnectionString(const QString& driverName, const QString& host, const QString& port,
                                   const QString& sid, const QString& username, const QString& password);

// The server as the operator wrote it (the host, without the port and SID the connect handler adds),
// with an ODBC string's password masked.
QString serverForMessages(const QString& server);

} // namespace ledora
