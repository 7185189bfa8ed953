#include "data/provider.h"

#include "core/connection_text.h"
#include "core/error.h"
#include "core/work_root.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QUrl>

namespace ledora {

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");
const QString kOdbcPrefix = QStringLiteral("odbc:");
constexpr int kKeepaliveIdleSeconds = 60;
constexpr int kKeepaliveIntervalSeconds = 10;

QString odbcLoginTimeout()
{
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectTimeoutSeconds());
}

void requireDriver(const DriverAvailable& available, const QString& driver, const QString& what,
                   const QString& package)
{
    if (!available(driver))
        throw Error(QStringLiteral("%1에 연결할 Qt 드라이버 %2가 설치되어 있지 않습니다. "
                                   "Debian에서는 패키지 %3을 설치하십시오 (apt-get install %3).")
                        .arg(what, driver, package));
}

ProviderSettings sqliteProvider(const QString& name, const DriverAvailable& available)
{
    requireDriver(available, QStringLiteral("QSQLITE"), QStringLiteral("SQLite 사이트 데이터베이스"),
                  QStringLiteral("libqt6sql6-sqlite"));
    if (name.isEmpty())
        throw Error(QStringLiteral("서버 주소에 SQLite 파일 이름이 없습니다 (sqlite:파일이름)."));
    const QString path = QDir::isAbsolutePath(name) ? name : QDir(workRoot()).filePath(name);
    // QSQLITE would create an empty database for a missing file, and the jobs would then fail
    // later with a puzzling "no such table".
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("사이트 데이터베이스 파일이 없습니다: %1").arg(QDir::toNativeSeparators(path)));
    ProviderSettings s;
    s.kind = ProviderKind::Sqlite;
    s.driver = QStringLiteral("QSQLITE");
    s.databaseName = path;
    s.connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockWaitMilliseconds());
    return s;
}

bool namesAttribute(const QString& connectionString, const QString& keyword)
{
    const QRegularExpression attribute(QStringLiteral("(^|;)\\s*") + QRegularExpression::escape(keyword)
                                           + QStringLiteral("\\s*="),
                                       QRegularExpression::CaseInsensitiveOption);
    return attribute.match(connectionString).hasMatch();
}

// Attributes a driver that does not know them passes over.
void addUnlessNamed(QString& connectionString, const QString& keyword, const QString& value)
{
    if (namesAttribute(connectionString, keyword))
        return;
    if (!connectionString.isEmpty() && !connectionString.endsWith(QLatin1Char(';')))
        connectionString += QLatin1Char(';');
    connectionString += keyword + QLatin1Char('=') + value;
}

ProviderSettings odbcProvider(const QString& connectionString, const QString& username,
                              const QString& password, const DriverAvailable& available)
{
    requireDriver(available, QStringLiteral("QODBC"), QStringLiteral("ODBC 데이터 원본"),
                  QStringLiteral("libqt6sql6-odbc"));
    ProviderSettings s;
    s.kind = ProviderKind::Odbc;
    s.driver = QStringLiteral("QODBC");
    s.databaseName = connectionString;
    // The account goes in only where the string names none (QODBC would append it bare, breaking a
    // password with a ';').
    static const QRegularExpression uid(QStringLiteral("(^|;)\\s*UID\\s*="),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!username.isEmpty() && !uid.match(connectionString).hasMatch()) {
        if (!s.databaseName.isEmpty() && !s.databaseName.endsWith(QLatin1Char(';')))
            s.databaseName += QLatin1Char(';');
        s.databaseName += QStringLiteral("UID=") + odbcValue(username) + QStringLiteral(";PWD=") +
                          odbcValue(password);
    }
    // The SQLite ODBC driver takes a string without a Database attribute, whole, for the name of a
    // database file it creates: the password would end up in a file name. It creates nothing now.
    addUnlessNamed(s.databaseName, QStringLiteral("NoCreat"), QStringLiteral("1"));
    // psqlODBC: an idle session survives firewalls, and a server host that is gone is noticed.
    addUnlessNamed(s.databaseName, QStringLiteral("KeepaliveTime"), QString::number(kKeepaliveIdleSeconds));
    addUnlessNamed(s.databaseName, QStringLiteral("KeepaliveInterval"), QString::number(kKeepaliveIntervalSeconds));
    // psqlODBC: a failed statement rolls back its whole transaction. A unit of work ends at the first
    // failure anyway, and the default (the statement alone) costs a savepoint round trip per statement.
    addUnlessNamed(s.databaseName, QStringLiteral("Protocol"), QStringLiteral("7.4-1"));
    // psqlODBC hands pqopt to libpq: a DBA sees our sessions by name (pg_stat_activity).
    addUnlessNamed(s.databaseName, QStringLiteral("pqopt"), QStringLiteral("{application_name=ledora_autosave}"));
    s.connectOptions = odbcLoginTimeout();
    return s;
}

// A host goes into a connect descriptor and an ODBC connection string, where these characters would
// add or change attributes.
void checkHostName(const QString& host)
{
    QString shown;  // the host without its control characters, which would garble the message
    QStringList refused;
    const auto refuse = [&](const QString& what) {
        if (!refused.contains(what))
            refused << what;
    };
    for (const QChar c : host) {
        if (c.category() == QChar::Other_Control) {
            refuse(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
            continue;
        }
        shown += c;
        if (QStringLiteral(";{}()=").contains(c))
            refuse(QString(c));
    }
    if (!refused.isEmpty())
        throw Error(QStringLiteral("서버 이름 '%1'에 쓸 수 없는 문자 %2가 있습니다. 서버 이름에는 ; { } ( ) = 와 "
                                   "제어 문자를 쓸 수 없습니다")
                        .arg(maskedPasswords(shown), refused.join(QStringLiteral(", "))));
}

ProviderSettings oracleProvider(const ServerAddress& address, const QString& username,
                                const QString& password, const DriverAvailable& available)
{
    bool portOk = false;
    const int port = address.port.toInt(&portOk);
    if (address.host.isEmpty() || !portOk || address.sid.isEmpty())
        throw Error(QStringLiteral("서버 주소 '%1:%2:%3'이 호스트:포트:SID 형식이 아닙니다.")
                        .arg(address.host, address.port, address.sid));
    checkHostName(address.host);
    ProviderSettings s;
    s.kind = ProviderKind::Oracle;
    if (available(QStringLiteral("QOCI"))) {
        s.driver = QStringLiteral("QOCI");
        // A whole descriptor (QOCI takes it when no host is set) carries the connect time limit.
        s.databaseName = oracleDescriptor(address.host, QString::number(port), address.sid);
        s.userName = username;
        s.password = password;
        return s;
    }
    if (available(QStringLiteral("QODBC"))) {
        s.driver = QStringLiteral("QODBC");
        s.databaseName = oracleOdbcConnectionString(
            qEnvironmentVariable("LEDORA_ORACLE_ODBC_DRIVER", QStringLiteral("Oracle")), address.host,
            address.port, address.sid, username, password);
        s.connectOptions = odbcLoginTimeout();
        return s;
    }
    throw Error(QStringLiteral(
        "Oracle 서버에 연결할 드라이버가 없습니다: Qt의 QOCI 플러그인도 QODBC 플러그인도 설치되어 있지 않습니다. "
        "QOCI 플러그인(Oracle 클라이언트 필요)을 설치하거나, QODBC(Debian 패키지 libqt6sql6-odbc)와 "
        "Oracle ODBC 드라이버(Oracle Instant Client ODBC)를 설치하고 odbcinst.ini에 'Oracle' 이름"
        "(또는 환경 변수 LEDORA_ORACLE_ODBC_DRIVER의 이름)으로 등록하십시오."));
}

} // namespace

ProviderSettings readOnlySqlite(ProviderSettings settings, bool immutable)
{
    settings.connectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (immutable) {
        settings.databaseName = QUrl::fromLocalFile(settings.databaseName).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
        settings.connectOptions += QStringLiteral(";QSQLITE_OPEN_URI");
    }
    return settings;
}

ServerAddress parseServerAddress(const QString& server)
{
    const qsizetype last = server.lastIndexOf(QLatin1Char(':'));
    const qsizetype middle = last > 0 ? server.lastIndexOf(QLatin1Char(':'), last - 1) : -1;
    if (middle < 0)
        return {server, QString(), QString()};
    return {server.left(middle), server.mid(middle + 1, last - middle - 1), server.mid(last + 1)};
}

QString serverAddressOf(const QString& field)
{
    return field + QStringLiteral(":1521:orcl");
}

ProviderKind providerKindOf(const QString& host)
{
    if (host.startsWith(kSqlitePrefix, Qt::CaseInsensitive))
        return ProviderKind::Sqlite;
    if (host.startsWith(kOdbcPrefix, Qt::CaseInsensitive))
        return ProviderKind::Odbc;
    return ProviderKind::Oracle;
}

ProviderSettings chooseProvider(const QString& server, const QString& username, const QString& password,
                                const DriverAvailable& available)
{
    const ServerAddress address = parseServerAddress(server);
    switch (providerKindOf(address.host)) {
    case ProviderKind::Sqlite:
        return sqliteProvider(address.host.mid(kSqlitePrefix.size()), available);
    case ProviderKind::Odbc:
        return odbcProvider(address.host.mid(kOdbcPrefix.size()), username, password, available);
    case ProviderKind::Oracle:
        break;
    }
    return oracleProvider(address, username, password, available);
}

int lockWaitMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("LEDORA_LOCK_WAIT_MS", &ok);
    return ok && ms >= 0 ? ms : 5000;
}

int connectTimeoutSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("LEDORA_CONNECT_TIMEOUT_S", &ok);
    return ok && seconds > 0 ? seconds : 15;
}

int statementTimeoutSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("LEDORA_STATEMENT_TIMEOUT_S", &ok);
    return ok && seconds >= 0 ? seconds : 300;
}

ProviderSettings chooseProvider(const QString& server, const QString& username, const QString& password)
{
    return chooseProvider(server, username, password,
                          [](const QString& driver) { return QSqlDatabase::isDriverAvailable(driver); });
}

QString odbcBraced(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString odbcValue(const QString& value)
{
    static const QRegularExpression needsBraces(QStringLiteral("[;{}]|^\\s"));
    return needsBraces.match(value).hasMatch() ? odbcBraced(value) : value;
}

QString oracleDescriptor(const QString& host, const QString& port, const QString& sid)
{
    const QString limit = QString::number(connectTimeoutSeconds());
    // ENABLE=BROKEN: TCP keepalive, so that a server host that is gone is noticed.
    return QStringLiteral("(DESCRIPTION=(CONNECT_TIMEOUT=%1)(TRANSPORT_CONNECT_TIMEOUT=%1)(ENABLE=BROKEN)"
                          "(ADDRESS=(PROTOCOL=TCP)(HOST=%2)(PORT=%3))(CONNECT_DATA=(SID=%4)))")
        .arg(limit, host, port, sid);
}

QString oracleOdbcConnectionString(const QString& driverName, const QString& host, const QString& port,
                                   const QString& sid, const QString& username, const QString& password)
{
    return QStringLiteral("DRIVER=%1;DBQ=%2;UID=%3;PWD=%4;FWC=T")
        .arg(odbcBraced(driverName), oracleDescriptor(host, port, sid), odbcValue(username), odbcValue(password));
}

QString serverForMessages(const QString& server)
{
    const QString host = parseServerAddress(server).host;
    return host.isEmpty() ? QStringLiteral("(빈 서버 이름)") : maskedPasswords(host);
}

} // namespace ledora
