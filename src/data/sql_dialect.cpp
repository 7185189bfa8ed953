#include "data/sql_dialect.h"

#include "core/error.h"
#include "data/provider.h"

#include <QSqlDriver>
#include <QVariant>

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
    QString oneRow(const QString&, const QString& condition) const override
    {
        return QStringLiteral("where ") + condition + QStringLiteral(" and rownum = 1");
    }
    bool isLockTimeout(const QString& text) const override
    {
        // ORA-00054 resource busy, ORA-30006 wait timeout expired
        return text.contains(QLatin1String("ORA-00054")) || text.contains(QLatin1String("ORA-30006")) ||
               SqlDialect::isLockTimeout(text);
    }
};

class PostgresDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    QStringList beginUnit() const override { return {QString(), kLockLedora}; }
    QStringList translate(const QString& statement) const override
    {
        if (!statement.contains(QLatin1String("nextval"), Qt::CaseInsensitive))
            return {statement};
        const std::optional<SequenceDraw> draw = parseSequenceDraw(statement);
        if (!draw)
            return {statement};
        return {QStringLiteral("select nextval('%1') as %2").arg(draw->sequence.toLower(), draw->alias)};
    }
    QString oneRow(const QString& table, const QString& condition) const override
    {
        return QStringLiteral("where ctid = (select ctid from %1 where %2 limit 1)").arg(table, condition);
    }
    bool isLockTimeout(const QString& text) const override
    {
        // 55P03 lock_not_available (lock_timeout)
        return text.contains(QLatin1String("55P03")) || text.contains(QLatin1String("lock timeout")) ||
               SqlDialect::isLockTimeout(text);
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
    QString oneRow(const QString& table, const QString& condition) const override
    {
        return QStringLiteral("where rowid = (select rowid from %1 where %2 limit 1)").arg(table, condition);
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
    QString oneRow(const QString&, const QString&) const override
    {
        throw Error(QStringLiteral("이 데이터베이스 엔진(ODBC)에서는 같은 행 여럿 가운데 하나만 고를 방법을 몰라 "
                                   "되돌릴 수 없습니다"));
    }
};

} // namespace

bool SqlDialect::isLockTimeout(const QString& driverText) const
{
    return driverText.contains(QLatin1String("lock"), Qt::CaseInsensitive) &&
           driverText.contains(QLatin1String("timeout"), Qt::CaseInsensitive);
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
