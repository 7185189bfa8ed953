#include "data/sql_dialect.h"

#include "data/provider.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>

#include <sql.h>
#include <sqlext.h>

namespace ledora {

namespace {

const QString kLockLedora = QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE");

// Oracle: the sequence is the engine's own; the lock lets readers on and keeps other writers out.
class OracleDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("Oracle"); }
    QStringList beginUnit() const override { return {QString(), kLockLedora}; }
    bool isLockTimeout(const QString& text) const override
    {
        // ORA-00054 resource busy, ORA-30006 wait timeout expired
        return text.contains(QLatin1String("ORA-00054")) || text.contains(QLatin1String("ORA-30006")) ||
               SqlDialect::isLockTimeout(text);
    }
    bool isConnectionLost(const QString& text, const QString& code) const override
    {
        // end-of-file on communication channel, not connected, lost contact, shutdown in progress,
        // immediate shutdown, TNS packet failure, TNS lost contact
        static const char* const lost[] = {"ORA-03113", "ORA-03114", "ORA-03135", "ORA-01089",
                                           "ORA-01092", "ORA-12571", "ORA-12547", "ORA-00028"};
        for (const char* word : lost)
            if (text.contains(QLatin1String(word)))
                return true;
        return SqlDialect::isConnectionLost(text, code);
    }
};

class PostgresDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    QStringList beginUnit() const override { return {QString(), kLockLedora}; }
    QStringList translate(const QString& statement) const override
    {
        if (statement.contains(QLatin1String("nextval"), Qt::CaseInsensitive)) {
            if (const std::optional<SequenceDraw> draw = parseSequenceDraw(statement))
                return {QStringLiteral("select nextval('%1') as %2").arg(draw->sequence.toLower(), draw->alias)};
        }
        return {emptyLiteralsComparedAsNull(statement)};
    }
    QStringList sessionSetup() const override
    {
        return {QStringLiteral("SET lock_timeout = %1").arg(lockWaitMilliseconds())};
    }
    bool isLockTimeout(const QString& text) const override
    {
        // 55P03 lock_not_available (lock_timeout)
        return text.contains(QLatin1String("55P03")) || text.contains(QLatin1String("lock timeout")) ||
               SqlDialect::isLockTimeout(text);
    }
    bool isConnectionLost(const QString& text, const QString& code) const override
    {
        // 57P01..57P03: the server shut down or is starting up; the rest are libpq's words for a
        // broken socket, as psqlODBC passes them on.
        static const char* const lost[] = {"57P01", "57P02", "57P03", "server closed the connection",
                                           "no connection to the server", "could not receive data from server",
                                           "could not send data to server", "terminating connection",
                                           "connection dead", "connection to server was lost"};
        for (const char* word : lost)
            if (text.contains(QLatin1String(word), Qt::CaseInsensitive) || code.startsWith(QLatin1String(word)))
                return true;
        return SqlDialect::isConnectionLost(text, code);
    }
};

// SQLite: an immediate transaction takes the database's write lock at once, so two writers queue
// up on the busy timeout instead of failing halfway through a unit. The sequence is a one-row table.
class SqliteDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    QStringList beginUnit() const override { return {QStringLiteral("BEGIN IMMEDIATE")}; }
    QString commitUnit() const override { return QStringLiteral("COMMIT"); }
    QString rollbackUnit() const override { return QStringLiteral("ROLLBACK"); }
    QStringList translate(const QString& statement) const override
    {
        if (!statement.contains(QLatin1String("nextval"), Qt::CaseInsensitive))
            return {statement};
        const std::optional<SequenceDraw> draw = parseSequenceDraw(statement);
        return draw ? sequenceTableDraw(*draw) : QStringList{statement};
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
    QStringList beginUnit() const override { return {QString()}; }
    QString commitUnit() const override { return {}; }
    QString rollbackUnit() const override { return {}; }
    QStringList translate(const QString& statement) const override
    {
        QStringList steps = SqliteDialect::translate(statement);
        steps.last() = emptyLiteralsComparedAsNull(steps.last());
        return steps;
    }
};

} // namespace

bool SqlDialect::isLockTimeout(const QString& driverText) const
{
    return driverText.contains(QLatin1String("lock"), Qt::CaseInsensitive) &&
           driverText.contains(QLatin1String("timeout"), Qt::CaseInsensitive);
}

bool SqlDialect::isConnectionLost(const QString& driverText, const QString& code) const
{
    // SQLSTATE class 08 is a connection exception on every ODBC driver (08S01 communication link
    // failure, 08003 connection not open, 08006 connection failure).
    static const QRegularExpression sqlState(QStringLiteral("(^|[^0-9A-Z])08(S01|003|006|007)([^0-9A-Z]|$)"));
    return code.startsWith(QLatin1String("08")) || sqlState.match(driverText).hasMatch();
}

QString emptyLiteralsComparedAsNull(const QString& statement)
{
    if (!statement.contains(QLatin1String("''")))
        return statement;
    QString out;
    out.reserve(statement.size());
    const qsizetype n = statement.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = statement[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or a quoted name runs to its closing quote; a doubled quote stays inside.
            qsizetype end = i + 1;
            while (end < n) {
                if (statement[end] == c) {
                    if (end + 1 < n && statement[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            const qsizetype next = std::min(end + 1, n);
            bool compared = false;
            if (c == QLatin1Char('\'') && end == i + 1) {
                qsizetype before = out.size() - 1;
                while (before >= 0 && out[before].isSpace())
                    --before;
                compared = before >= 0 && (out[before] == QLatin1Char('=') || out[before] == QLatin1Char('<') ||
                                           out[before] == QLatin1Char('>'));
            }
            out += compared ? QStringLiteral("NULL") : statement.mid(i, next - i);
            i = next;
        } else if (c == QLatin1Char('-') && i + 1 < n && statement[i + 1] == QLatin1Char('-')) {
            const qsizetype end = statement.indexOf(QLatin1Char('\n'), i);
            const qsizetype next = end < 0 ? n : end;
            out += statement.mid(i, next - i);
            i = next;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Qt tells some engines behind an ODBC driver apart, not SQLite; the driver's own SQL_DBMS_NAME does.
QSqlDriver::DbmsType odbcDbms(const QSqlDriver& driver)
{
    const QVariant handle = driver.handle();
    // QODBC hands out its connection handle as a plain pointer.
    if (handle.metaType() != QMetaType::fromType<void*>() && qstrcmp(handle.typeName(), "SQLHANDLE") != 0)
        return QSqlDriver::UnknownDbms;
    SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.constData());
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!connection || !SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return QSqlDriver::UnknownDbms;
    const QString dbms = QString::fromLatin1(reinterpret_cast<const char*>(name));
    if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return QSqlDriver::SQLite;
    if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return QSqlDriver::PostgreSQL;
    if (dbms.contains(QLatin1String("Oracle"), Qt::CaseInsensitive))
        return QSqlDriver::Oracle;
    return QSqlDriver::UnknownDbms;
}

} // namespace

std::unique_ptr<SqlDialect> SqlDialect::forDriver(const QSqlDriver& driver)
{
    QSqlDriver::DbmsType dbms = driver.dbmsType();
    if (dbms == QSqlDriver::UnknownDbms)
        dbms = odbcDbms(driver);
    switch (dbms) {
    case QSqlDriver::Oracle:
        return std::make_unique<OracleDialect>();
    case QSqlDriver::PostgreSQL:
        return std::make_unique<PostgresDialect>();
    case QSqlDriver::SQLite:
        return std::make_unique<SqliteDialect>();
    default:
        return std::make_unique<GenericDialect>();
    }
}

} // namespace ledora
