#include "data/provider.h"

#include "core/error.h"
#include "core/work_root.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace ledora {

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");
const QString kOdbcPrefix = QStringLiteral("odbc:");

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
    s.connectOptions = odbcLoginTimeout();
    return s;
}

ProviderSettings oracleProvider(const ServerAddress& address, const QString& username,
                                const QString& password, const DriverAvailable& available)
{
    bool portOk = false;
    const int port = address.port.toInt(&portOk);
    if (address.host.isEmpty() || !portOk || address.sid.isEmpty())
        throw Error(QStringLiteral("서버 주소 '%1:%2:%3'이 호스트:포트:SID 형식이 아닙니다.")
                        .arg(address.host, address.port, address.sid));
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

ServerAddress parseServerAddress(const QString& server)
{
    const qsizetype last = server.lastIndexOf(QLatin1Char(':'));
    const qsizetype middle = last > 0 ? server.lastIndexOf(QLatin1Char(':'), last - 1) : -1;
    if (middle < 0)
        return {server, QString(), QString()};
    return {server.left(middle), server.mid(middle + 1, last - middle - 1), server.mid(last + 1)};
}

ProviderSettings chooseProvider(const QString& server, const QString& username, const QString& password,
                                const DriverAvailable& available)
{
    const ServerAddress address = parseServerAddress(server);
    if (address.host.startsWith(kSqlitePrefix, Qt::CaseInsensitive))
        return sqliteProvider(address.host.mid(kSqlitePrefix.size()), available);
    if (address.host.startsWith(kOdbcPrefix, Qt::CaseInsensitive))
        return odbcProvider(address.host.mid(kOdbcPrefix.size()), username, password, available);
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
    return QStringLiteral("(DESCRIPTION=(CONNECT_TIMEOUT=%1)(TRANSPORT_CONNECT_TIMEOUT=%1)"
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
    if (!parseServerAddress(server).host.startsWith(kOdbcPrefix, Qt::CaseInsensitive))
        return server;
    // Attributes end at a ';' outside braces; a PWD attribute is left out whole.
    QStringList kept;
    QString attribute;
    bool braced = false;
    const auto keep = [&] {
        if (attribute.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("PWD"), Qt::CaseInsensitive) != 0)
            kept << attribute;
        attribute.clear();
    };
    for (qsizetype i = 0; i < server.size(); ++i) {
        const QChar c = server[i];
        if (!braced && c == QLatin1Char(';')) {
            keep();
            continue;
        }
        attribute += c;
        if (!braced && c == QLatin1Char('{'))
            braced = true;
        else if (braced && c == QLatin1Char('}')) {
            if (i + 1 < server.size() && server[i + 1] == QLatin1Char('}'))
                attribute += server[++i];
            else
                braced = false;
        }
    }
    keep();
    return kept.join(QLatin1Char(';'));
}

std::optional<SequenceDraw> parseSequenceDraw(const QString& statement)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*select\\s+([A-Za-z_][A-Za-z0-9_$#]*)\\.nextval\\s+(?:as\\s+)?"
                       "([A-Za-z_][A-Za-z0-9_$#]*)\\s+from\\s+dual\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(statement);
    if (!m.hasMatch())
        return std::nullopt;
    return SequenceDraw{m.captured(1), m.captured(2)};
}

QStringList sequenceTableDraw(const SequenceDraw& draw)
{
    return {QStringLiteral("UPDATE %1 SET value = value + 1").arg(draw.sequence),
            QStringLiteral("SELECT value AS %1 FROM %2").arg(draw.alias, draw.sequence)};
}

} // namespace ledora
