#include "data/sql_dialect.h"

#include "core/error.h"
#include "data/odbc_handle.h"
#include "data/provider.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QStringMatcher>
#include <QVariant>
#include <algorithm>

#include <sql.h>
#include <sqlext.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace ledora {

namespace {

const QString kLockLedora = QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE");

// Oracle: the sequence is the engine's own; the lock lets readers on and keeps other writers out.
class OracleDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("Oracle"); }
    QString siteQuery() const override
    {
        return QStringLiteral("select sys_context('USERENV','DB_UNIQUE_NAME'), sys_context('USERENV','CON_NAME'), "
                              "sys_context('USERENV','CURRENT_SCHEMA') from DUAL");
    }
    QStringList beginUnit() const override
    {
        // Without WAIT, Oracle's LOCK TABLE waits for ever behind another writer.
        const int seconds = (lockWaitMilliseconds() + 999) / 1000;
        return {QString(), kLockLedora + QStringLiteral(" WAIT %1").arg(seconds)};
    }
    Statement oneRow(const QString&, const Statement& condition) const override
    {
        return QStringLiteral("where ") + condition + QStringLiteral(" and rownum = 1");
    }
    // Oracle before 23c takes one row per "values": several go in one INSERT ALL.
    Statement insertRows(const QString& table, const QString& columns,
                         const std::vector<std::vector<SqlValue>>& rows) const override
    {
        Statement insert = QStringLiteral("insert all");
        for (const std::vector<SqlValue>& row : rows) {
            insert += QStringLiteral("\ninto ") + Statement::table(Act::Insert, table)
                + QStringLiteral(" (%1) values ").arg(columns) + Statement::list(row);
        }
        return insert + QStringLiteral("\nselect * from DUAL");
    }
    bool isLockTimeout(const QString& text) const override
    {
        // ORA-00054 resource busy, ORA-30006 wait timeout expired
        return text.contains(QLatin1String("ORA-00054")) || text.contains(QLatin1String("ORA-30006")) ||
               SqlDialect::isLockTimeout(text);
    }
    bool isStatementTimeout(const QString& text) const override
    {
        // user requested cancel of current operation: how the ODBC driver's query timeout ends a statement
        return text.contains(QLatin1String("ORA-01013")) || SqlDialect::isStatementTimeout(text);
    }
    bool isReadOnlyRefusal(const QString& text) const override
    {
        // database open for read-only access; read-only transaction
        return text.contains(QLatin1String("ORA-16000")) || text.contains(QLatin1String("ORA-01456"));
    }
    bool isConnectionLost(const QString& text) const override
    {
        // end-of-file on communication channel, not connected, lost contact, shutdown in progress,
        // immediate shutdown, TNS packet failure, TNS lost contact
        static const char* const lost[] = {"ORA-03113", "ORA-03114", "ORA-03135", "ORA-01089",
                                           "ORA-01092", "ORA-12571", "ORA-12547", "ORA-00028"};
        for (const char* word : lost)
            if (text.contains(QLatin1String(word)))
                return true;
        return SqlDialect::isConnectionLost(text);
    }
};

class PostgresDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    // The cluster's system identifier, which a copy of its files keeps but a new cluster does not,
    // with the database's name and number inside it.
    QString siteQuery() const override
    {
        return QStringLiteral("select (select system_identifier from pg_control_system()), current_database(), "
                              "(select oid from pg_database where datname = current_database())");
    }
    QStringList beginUnit() const override { return {QString(), kLockLedora}; }
    bool emptyComparedBindsNull() const override { return true; }
    Statement sequenceDraw(const QString& sequence, const QString& alias) const override
    {
        Statement draw = SqlDialect::sequenceDraw(sequence, alias);
        draw.setSentAs({QStringLiteral("select nextval('%1') as %2").arg(sequence.toLower(), alias)});
        return draw;
    }
    Statement sequenceDraws(const QString& sequence, const QString& alias, int count) const override
    {
        Statement draw = SqlDialect::sequenceDraws(sequence, alias, count);
        draw.setSentAs({QStringLiteral("select nextval('%1') as %2 from generate_series(1, ")
                            .arg(sequence.toLower(), alias)
                        + SqlValue::integer(count) + QStringLiteral(")")});
        return draw;
    }
    QString storedOrder() const override { return QStringLiteral("ctid"); }
    bool limitsStatementsInSession() const override { return true; }
    QStringList sessionSetup(bool) const override
    {
        return {QStringLiteral("SET lock_timeout = %1").arg(lockWaitMilliseconds()),
                QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutSeconds() * 1000LL)};
    }
    Statement oneRow(const QString& table, const Statement& condition) const override
    {
        return QStringLiteral("where ctid = (select ctid from %1 where ").arg(table) + condition
            + QStringLiteral(" limit 1)");
    }
    bool isLockTimeout(const QString& text) const override
    {
        // 55P03 lock_not_available (lock_timeout)
        return text.contains(QLatin1String("55P03")) || text.contains(QLatin1String("lock timeout")) ||
               SqlDialect::isLockTimeout(text);
    }
    bool isStatementTimeout(const QString& text) const override
    {
        // 57014 query_canceled, by statement_timeout
        return text.contains(QLatin1String("statement timeout"), Qt::CaseInsensitive) ||
               SqlDialect::isStatementTimeout(text);
    }
    bool isReadOnlyRefusal(const QString& text) const override
    {
        // 25006 read_only_sql_transaction
        return text.contains(QLatin1String("read-only transaction"), Qt::CaseInsensitive);
    }
    bool isConnectionLost(const QString& text) const override
    {
        // The server's words when it shuts down or is starting up, then libpq's and psqlODBC's for a
        // broken socket.
        static const char* const lost[] = {"terminating connection", "the database system is",
                                           "server closed the connection", "no connection to the server",
                                           "could not receive data from server", "could not send data to server",
                                           "connection has been lost", "connection dead"};
        for (const char* word : lost)
            if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
                return true;
        return SqlDialect::isConnectionLost(text);
    }
};

// SQLite: an immediate transaction takes the database's write lock at once, so two writers queue
// up on the busy timeout instead of failing halfway through a unit. The sequence is a one-row table.
class SqliteDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    QString siteQuery() const override
    {
        return QStringLiteral("select file from pragma_database_list where name = 'main'");
    }
    QString siteFrom(const QVariantList& row) const override
    {
        // The file by its real path and, where the system has them, its device and inode: a file
        // put in the place of another under the same name is another site.
        const QString file = row.value(0).toString();
        const QFileInfo info(file);
        QString site = name() + QLatin1Char(':') + (info.exists() ? info.canonicalFilePath() : file);
#ifndef Q_OS_WIN
        struct stat st {};
        if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0)
            site += QStringLiteral("#%1:%2").arg(static_cast<qulonglong>(st.st_dev)).arg(static_cast<qulonglong>(st.st_ino));
#endif
        return site;
    }
    // A write-ahead log syncs once per unit instead of four times and lets readers on while a
    // unit writes. A crash may lose the last units but never splits one, and the next run redoes
    // what is lost. Switching to it writes the file, which a read-only session must not.
    QStringList sessionSetup(bool readOnly) const override
    {
        if (readOnly)
            return {};
        return {QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("PRAGMA synchronous = NORMAL")};
    }
    bool isReadOnlyRefusal(const QString& text) const override
    {
        return text.contains(QLatin1String("readonly database"), Qt::CaseInsensitive);
    }
    QStringList beginUnit() const override { return {QStringLiteral("BEGIN IMMEDIATE")}; }
    QString commitUnit() const override { return QStringLiteral("COMMIT"); }
    QString rollbackUnit() const override { return QStringLiteral("ROLLBACK"); }
    bool nullsSortFirst() const override { return true; }
    // A step, then the read. (UPDATE ... RETURNING would be one statement, but the SQLite ODBC
    // driver returns no rows for it.)
    Statement sequenceDraw(const QString& sequence, const QString& alias) const override
    {
        Statement draw = SqlDialect::sequenceDraw(sequence, alias);
        draw.setSentAs({QStringLiteral("UPDATE %1 SET value = value + 1").arg(sequence),
                        QStringLiteral("SELECT value AS %1 FROM %2").arg(alias, sequence)});
        return draw;
    }
    // One step of count, then the count values it passed over, counted back from the new value.
    Statement sequenceDraws(const QString& sequence, const QString& alias, int count) const override
    {
        Statement draw = SqlDialect::sequenceDraws(sequence, alias, count);
        draw.setSentAs({QStringLiteral("UPDATE %1 SET value = value + ").arg(sequence) + SqlValue::integer(count),
                        QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ")
                            + SqlValue::integer(count)
                            + QStringLiteral(") SELECT value - i AS %1 FROM %2, k ORDER BY 1").arg(alias, sequence)});
        return draw;
    }

    Statement oneRow(const QString& table, const Statement& condition) const override
    {
        return QStringLiteral("where rowid = (select rowid from %1 where ").arg(table) + condition
            + QStringLiteral(" limit 1)");
    }
    bool isLockTimeout(const QString& text) const override
    {
        return text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
               SqlDialect::isLockTimeout(text);
    }
};

// An engine we know nothing of: a plain transaction and the sequence kept as a one-row table.
class GenericDialect : public SqliteDialect {
public:
    QString name() const override { return QStringLiteral("ODBC"); }
    QStringList sessionSetup(bool) const override { return {}; }
    QString siteQuery() const override { return {}; }
    QString siteFrom(const QVariantList& row) const override { return SqlDialect::siteFrom(row); }
    QStringList beginUnit() const override { return {QString()}; }
    QString commitUnit() const override { return {}; }
    QString rollbackUnit() const override { return {}; }
    bool emptyComparedBindsNull() const override { return true; }
    Statement oneRow(const QString&, const Statement&) const override
    {
        throw Error(QStringLiteral("이 데이터베이스 엔진(ODBC)에서는 같은 행 여럿 가운데 하나만 고를 방법을 몰라 "
                                   "되돌릴 수 없습니다"));
    }
};

// MariaDB and MySQL compare codes without regard to case or trailing blanks under their default
// collations and, on Linux, take OH1001 and oh1001 for two tables: the jobs would give wrong results
// without an error, so the program does not work on them.
class MySqlDialect : public GenericDialect {
public:
    QString name() const override { return QStringLiteral("MySQL/MariaDB"); }
    QString refusal() const override
    {
        return QStringLiteral(
            "MariaDB/MySQL 서버에서는 작업할 수 없습니다: 기본 콜레이션이 'AB-100', 'ab-100', 'AB-100 '을 같은 코드로 "
            "보고, 표 이름의 대소문자를 가려 OH1001과 oh1001을 다른 표로 봅니다. 그대로는 결과가 말없이 틀립니다. "
            "Oracle 또는 PostgreSQL 서버를 쓰십시오 (README의 '다른 데이터베이스 서버')");
    }
};

} // namespace

QString SqlDialect::siteFrom(const QVariantList& row) const
{
    QStringList parts{name()};
    for (const QVariant& value : row)
        parts << value.toString();
    return parts.join(QLatin1Char(':'));
}

bool SqlDialect::isLockTimeout(const QString& driverText) const
{
    return driverText.contains(QLatin1String("lock"), Qt::CaseInsensitive) &&
           driverText.contains(QLatin1String("timeout"), Qt::CaseInsensitive);
}

bool SqlDialect::isStatementTimeout(const QString& driverText) const
{
    // SQLSTATE HYT00, in the words of the driver manager
    return driverText.contains(QLatin1String("Timeout expired"), Qt::CaseInsensitive);
}

bool SqlDialect::isReadOnlyRefusal(const QString&) const
{
    return false;
}

bool SqlDialect::isConnectionLost(const QString& driverText) const
{
    // SQLSTATE class 08 (connection exception), where a driver puts it into its text.
    static const QRegularExpression sqlState(QStringLiteral("(^|[^0-9A-Z])08(S01|003|006|007)([^0-9A-Z]|$)"));
    return sqlState.match(driverText).hasMatch();
}

Statement SqlDialect::sequenceDraw(const QString& sequence, const QString& alias) const
{
    return QStringLiteral("select ") + Statement::table(Act::Draw, sequence)
        + QStringLiteral(".nextval %1 from DUAL").arg(alias);
}

Statement SqlDialect::sequenceDraws(const QString& sequence, const QString& alias, int count) const
{
    return QStringLiteral("select ") + Statement::table(Act::Draw, sequence)
        + QStringLiteral(".nextval %1 from DUAL connect by level <= ").arg(alias) + SqlValue::integer(count);
}

Statement SqlDialect::insertRows(const QString& table, const QString& columns,
                                 const std::vector<std::vector<SqlValue>>& rows) const
{
    Statement insert = QStringLiteral("insert into ") + Statement::table(Act::Insert, table)
        + QStringLiteral(" (%1) values").arg(columns);
    QString separator = QStringLiteral("\n");
    for (const std::vector<SqlValue>& row : rows) {
        insert += separator + Statement::list(row);
        separator = QStringLiteral(",\n");
    }
    return insert;
}

namespace {

bool emptyCompared(const SqlValue& value)
{
    return value.isCompared() && value.type() == SqlValue::Type::Text && value.textValue().isEmpty();
}

} // namespace

Statement SqlDialect::bound(const Statement& statement) const
{
    if (bindsAsWritten(statement))
        return statement;
    Statement out = statement;
    for (std::size_t i = 0; i < statement.valueCount(); ++i) {
        if (emptyCompared(statement.values()[i]))
            out.setValue(i, SqlValue::null());
    }
    return out;
}

bool SqlDialect::bindsAsWritten(const Statement& statement) const
{
    return !emptyComparedBindsNull() || std::none_of(statement.values().begin(), statement.values().end(), emptyCompared);
}

namespace {

// Qt tells some engines behind an ODBC driver apart, not SQLite; the driver's own SQL_DBMS_NAME does.
QSqlDriver::DbmsType odbcDbms(const QSqlDriver& driver)
{
    SQLHANDLE connection = odbcHandle(driver);
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!connection || !SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return QSqlDriver::UnknownDbms;
    return SqlDialect::dbmsNamed(QString::fromLatin1(reinterpret_cast<const char*>(name)));
}

} // namespace

bool odbcConnectionDead(const QSqlDriver& driver)
{
    SQLHANDLE connection = odbcHandle(driver);
    SQLUINTEGER dead = SQL_CD_FALSE;
    return connection && SQL_SUCCEEDED(SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

QSqlDriver::DbmsType SqlDialect::dbmsNamed(const QString& dbms)
{
    const struct {
        const char* word;
        QSqlDriver::DbmsType type;
    } engines[] = {{"SQLite", QSqlDriver::SQLite},
                   {"PostgreSQL", QSqlDriver::PostgreSQL},
                   {"Oracle", QSqlDriver::Oracle},
                   {"MySQL", QSqlDriver::MySqlServer},
                   {"MariaDB", QSqlDriver::MySqlServer}};
    for (const auto& engine : engines)
        if (dbms.contains(QLatin1String(engine.word), Qt::CaseInsensitive))
            return engine.type;
    return QSqlDriver::UnknownDbms;
}

std::unique_ptr<SqlDialect> SqlDialect::forDriver(const QSqlDriver& driver)
{
    const QSqlDriver::DbmsType dbms = driver.dbmsType();
    return forDbms(dbms == QSqlDriver::UnknownDbms ? odbcDbms(driver) : dbms);
}

std::unique_ptr<SqlDialect> SqlDialect::forDbms(QSqlDriver::DbmsType dbms)
{
    switch (dbms) {
    case QSqlDriver::Oracle:
        return std::make_unique<OracleDialect>();
    case QSqlDriver::PostgreSQL:
        return std::make_unique<PostgresDialect>();
    case QSqlDriver::SQLite:
        return std::make_unique<SqliteDialect>();
    case QSqlDriver::MySqlServer:
        return std::make_unique<MySqlDialect>();
    default:
        return std::make_unique<GenericDialect>();
    }
}

} // namespace ledora
