#include "data/statement_runner.h"

#include "data/result_set.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

namespace ledora {

namespace {

QString errorText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

class QtRunner : public StatementRunner {
public:
    explicit QtRunner(QSqlDatabase db) : db_(std::move(db)) {}

    void run(const QString& statement, ResultSet* rows) override
    {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw DriverError{errorText(query.lastError())};
        if (rows) {
            const QSqlRecord record = query.record();
            const int count = record.count();
            QStringList columns;
            for (int i = 0; i < count; ++i)
                columns.append(record.fieldName(i));
            rows->setColumns(columns);
            while (query.next()) {
                for (int i = 0; i < count; ++i)
                    rows->addVariant(query.value(i));
            }
            if (query.lastError().isValid())
                throw DriverError{errorText(query.lastError())};
        }
        query.finish();
    }

private:
    QSqlDatabase db_;
};

// Reads as Qt's SQLite driver does (integers as 64-bit, reals as doubles, everything else as
// text), so a value reads the same by either way.
class SqliteRunner : public StatementRunner {
public:
    explicit SqliteRunner(sqlite3* db) : db_(db) {}

    void run(const QString& statement, ResultSet* rows) override
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = statement.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
            throw DriverError{QString::fromUtf8(sqlite3_errmsg(db_))};
        const auto finalize = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
        const int count = sqlite3_column_count(stmt);
        if (rows) {
            QStringList columns;
            for (int i = 0; i < count; ++i)
                columns.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            rows->setColumns(columns);
        }
        for (;;) {
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                throw DriverError{QString::fromUtf8(sqlite3_errmsg(db_))};
            if (!rows)
                continue;
            for (int i = 0; i < count; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_NULL:
                    rows->addNull();
                    break;
                case SQLITE_INTEGER:
                    rows->addInteger(sqlite3_column_int64(stmt, i));
                    break;
                case SQLITE_FLOAT:
                    rows->addDouble(sqlite3_column_double(stmt, i));
                    break;
                default: {
                    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    rows->addText(bytes, sqlite3_column_bytes(stmt, i));
                }
                }
            }
        }
    }

private:
    sqlite3* db_;
};

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

std::unique_ptr<StatementRunner> StatementRunner::forDatabase(const QSqlDatabase& db)
{
    if (sqlite3* handle = sqliteHandle(db))
        return std::make_unique<SqliteRunner>(handle);
    return std::make_unique<QtRunner>(db);
}

} // namespace ledora
