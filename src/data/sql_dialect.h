#pragma once

#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>


namespace ledora {

// What differs between database engines, kept in one place so the jobs never ask which engine
// they talk to: how a unit of work starts with the write lock on ledora, how it ends, and how the
// program's one Oracle-only statement (the sequence draw) reads on the engine.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // A short name for messages and traces ("Oracle", "PostgreSQL", "SQLite", ...).
    virtual QString name() const = 0;

    // Statements run once after connecting, to set the session up; a read-only session writes nothing
    // with them.
    virtual QStringList sessionSetup(bool /*readOnly*/) const { return {}; }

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
    // True when an error text says the session with the server is gone: the server went down or
    // restarted, or the network dropped.
    virtual bool isConnectionLost(const QString& driverText) const;
    // True when an error text says the statement ran past its time limit and was cancelled.
    virtual bool isStatementTimeout(const QString& driverText) const;
    // True when an error text says the database takes no writes (a read-only file or session).
    virtual bool isReadOnlyRefusal(const QString& driverText) const;

    // A statement whose one row tells this database apart from every other one the server could
    // hold; empty where the engine offers none (then the server as given stands alone).
    virtual QString siteQuery() const { return {}; }
    // The site from that row: the engine's name and the values; a file engine adds what tells two
    // files apart (a copy of a site under another name is another site).
    virtual QString siteFrom(const QVariantList& row) const;

    // Why the program does not work on this engine; empty where it does.
    virtual QString refusal() const { return {}; }

    // The dialect of the engine behind an open driver: the engine Qt names, else the DBMS name the
    // ODBC driver reports.
    static std::unique_ptr<SqlDialect> forDriver(const QSqlDriver& driver);
    static std::unique_ptr<SqlDialect> forDbms(QSqlDriver::DbmsType dbms);
    static QSqlDriver::DbmsType dbmsNamed(const QString& dbmsName);
};

// True when an ODBC driver says its connection is dead (SQL_ATTR_CONNECTION_DEAD); false for
// other drivers and for drivers that cannot tell.
bool odbcConnectionDead(const QSqlDriver& driver);

// Oracle reads an empty text literal as NULL, so a comparison with '' finds no row whatever the
// column's type; an engine with real empty texts (and integer columns that refuse '') gets NULL
// written in its place after a comparison operator (which also makes "set x = ''" store NULL, as
// Oracle does). Other literals, such as INSERT values, stay as they are.
QString emptyLiteralsComparedAsNull(const QString& statement);

} // namespace ledora
