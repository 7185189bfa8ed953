#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSqlDriver;

namespace ledora {

// What differs between database engines, kept in one place so the jobs never ask which engine
// they talk to: how a unit of work starts with the write lock on ledora, how it ends, and how the
// program's one Oracle-only statement (the sequence draw) reads on the engine.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // A short name for messages and traces ("Oracle", "PostgreSQL", "SQLite", ...).
    virtual QString name() const = 0;

    // Statements that open a unit and take the write lock on ledora. An empty first entry means
    // the driver's own transaction start (the ODBC and OCI routes switch auto-commit off that way).
    virtual QStringList beginUnit() const = 0;
    // Statements that end a unit; empty means the driver's own commit or rollback.
    virtual QString commitUnit() const { return {}; }
    virtual QString rollbackUnit() const { return {}; }

    // The steps that run a statement; the last one gives the rows. Only the sequence draw
    // ("select SEQ.nextval ALIAS from DUAL") is translated, and only off Oracle.
    virtual QStringList translate(const QString& statement) const { return {statement}; }

    // The "where" clause that picks exactly one of the rows of table that condition selects (rows equal
    // in every column are interchangeable). Throws ledora::Error where the engine has no way to name one row.
    virtual QString oneRow(const QString& table, const QString& condition) const = 0;

    // True when an error text says the write lock was not granted in time (another writer).
    virtual bool isLockTimeout(const QString& driverText) const;

    // The dialect of the engine behind an open driver.
    static std::unique_ptr<SqlDialect> forDriver(const QSqlDriver& driver);
};

} // namespace ledora
