#pragma once

#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include "data/statement.h"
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

    // The draw of the sequence's next value into the column alias: the text reads as on Oracle
    // ("select SEQ.nextval ALIAS from DUAL"); another engine runs its own draw in its place.
    virtual Statement sequenceDraw(const QString& sequence, const QString& alias) const;
    // Several draws in one statement: count rows, one value each, under the same alias.
    virtual Statement sequenceDraws(const QString& sequence, const QString& alias, int count) const;
    // Rows for table in one statement: "insert into TABLE (COLUMNS) values (...),(...)" where the
    // engine takes that form. Each row holds one value per column.
    virtual Statement insertRows(const QString& table, const QString& columns,
                                 const std::vector<std::vector<SqlValue>>& rows) const;
    // A column that orders a table's rows as the engine stores them: what a read without "order by"
    // returns them in, on the engines this program knows.
    virtual QString storedOrder() const { return QStringLiteral("rowid"); }
    // Whether the session setup itself limits every statement's time, so the driver need not set a
    // limit before each statement (psqlODBC sends one more statement for that, each time).
    virtual bool limitsStatementsInSession() const { return false; }
    // Whether "order by" puts NULLs before every value (SQLite) or after them (Oracle, PostgreSQL).
    virtual bool nullsSortFirst() const { return false; }

    // The statement as the engine gets it bound. Oracle reads an empty text as NULL, so a comparison
    // with it finds no row whatever the column's type; an engine with real empty texts (and integer
    // columns that refuse them) gets NULL bound for an empty text the statement compares or assigns.
    Statement bound(const Statement& statement) const;
    // Whether bound() gives the statement as it is, so it may run without a copy.
    bool bindsAsWritten(const Statement& statement) const;

    // The "where" clause that picks exactly one of the rows of table that condition selects (rows equal
    // in every column are interchangeable). Throws ledora::Error where the engine has no way to name one row.
    virtual Statement oneRow(const QString& table, const Statement& condition) const = 0;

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

    // Whether a compared or assigned empty text is bound as NULL, to read as Oracle reads ''.
    // SQLite sites keep the comparison with '' as they always have.
    virtual bool emptyComparedBindsNull() const { return false; }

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

} // namespace ledora
