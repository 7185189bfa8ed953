/*
 * Runs Statement objects through one of three runners, which forDatabase picks by driver. The
 * direct SQLite C API is used when Qt's SQLite driver hands out its handle. Raw ODBC is used when
 * the QODBC driver gives its connection handle. Any other driver gets plain QSqlQuery. Each runner
 * binds the statement's values in order against its shape() and executes it. Given a ResultSet, it
 * then reports the column names and adds cells row by row, leaving out the columns the set passes
 * over. The SQLite and ODBC runners keep up to 16 compiled statements keyed by shape and drop the
 * least recently used. Failures are thrown as DriverError with the driver's text.
 */
#include "data/statement_runner.h"

#include "data/odbc_handle.h"
#include "data/result_set.h"

#include <QHash>
#include <QVarLengthArray>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <vector>

namespace ledora {

QString StatementRunner::driverText(const QSqlError& error)
{
    // The database's own text when it gave one, otherwise Qt's text for the error.
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

namespace {

class QtRunner : public StatementRunner {
public:
    explicit QtRunner(QSqlDatabase db) : db_(std::move(db)) {}

    void run(const Statement& statement, ResultSet* rows) override
    {
        QSqlQuery query(db_);
        // Forward-only, as the rows are read once, front to back.
        query.setForwardOnly(true);
        // A driver that cannot bind gets the text with the values written in.
        if (statement.valueCount() == 0 || !db_.driver()->hasFeature(QSqlDriver::PreparedQueries)) {
            if (!query.exec(statement.text()))
                throw DriverError{driverText(query.lastError())};
        } else {
            if (!query.prepare(statement.shape()))
                throw DriverError{driverText(query.lastError())};
            // Positional binding, in the order of the '?' marks in shape().
            for (const SqlValue& value : statement.values())
                query.addBindValue(variantOf(value));
            if (!query.exec())
                throw DriverError{driverText(query.lastError())};
        }
        if (rows) {
            const QSqlRecord record = query.record();
            const int count = record.count();
            QStringList columns;
            for (int i = 0; i < count; ++i)
                columns.append(record.fieldName(i));
            rows->setColumns(columns);
            while (query.next()) {
                // A passed-over column's cell is not read into the set.
                for (int i = 0; i < count; ++i) {
                    if (!rows->passOver(i))
                        rows->addVariant(query.value(i));
                }
            }
            // next() returns false both at the end and on a failure, so a failure while reading
            // shows up only here.
            if (query.lastError().isValid())
                throw DriverError{driverText(query.lastError())};
        }
        query.finish();
    }

private:
    static QVariant variantOf(const SqlValue& value)
    {
        switch (value.type()) {
        case SqlValue::Type::Null:
            // A null typed as a string, so the driver gets a null with a type to bind.
            return QVariant(QMetaType::fromType<QString>());
        case SqlValue::Type::Text:
            return value.textValue();
        case SqlValue::Type::Integer:
            return QVariant(static_cast<qlonglong>(value.integerValue()));
        case SqlValue::Type::Real:
            // The digits, as the literal gave them: a driver's double would reach a decimal
            // column with binary noise (95.05 as 95.049999999999997).
            return value.numberText();
        }
        return {};
    }

    QSqlDatabase db_;
};

// Reads as Qt's SQLite driver does (integers as 64-bit, reals as doubles, everything else as
// text), so a value reads the same by either way. Compiling a statement costs more than running
// most of the jobs' statements, so the compiled form of each shape is kept for the next statement
// that differs only in its values.
class SqliteRunner : public StatementRunner {
public:
    explicit SqliteRunner(sqlite3* db) : db_(db) {}
    ~SqliteRunner() override
    {
        // Only the kept statements are finalized. The sqlite3 connection came from Qt's driver,
        // and this runner does not close it.
        for (const Compiled& compiled : std::as_const(compiled_))
            sqlite3_finalize(compiled.stmt);
    }

    void run(const Statement& statement, ResultSet* rows) override
    {
        sqlite3_stmt* stmt = compiledFor(statement.shape());
        // Runs on every way out, a throw included, so the kept statement is reset and unbound for
        // the next run of the same shape.
        const auto release = qScopeGuard([stmt] {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        });
        // The texts stay until the statement has run: SQLite reads them in place.
        QVarLengthArray<QByteArray, 16> texts;
        // Reserved up front for every value, so the array does not grow while SQLite holds
        // pointers into it.
        texts.reserve(static_cast<qsizetype>(statement.valueCount()));
        const std::vector<SqlValue>& values = statement.values();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const SqlValue& value = values[i];
            // SQLite numbers parameters from 1.
            const int at = static_cast<int>(i) + 1;
            int bound = SQLITE_OK;
            switch (value.type()) {
            case SqlValue::Type::Null:
                bound = sqlite3_bind_null(stmt, at);
                break;
            case SqlValue::Type::Text: {
                const QByteArray& text = texts.emplace_back(value.textValue().toUtf8());
                // SQLITE_STATIC: SQLite reads the bytes in place without copying them, so the
                // QByteArray in texts must outlive step().
                bound = sqlite3_bind_text(stmt, at, text.constData(), static_cast<int>(text.size()), SQLITE_STATIC);
                break;
            }
            case SqlValue::Type::Integer:
                bound = sqlite3_bind_int64(stmt, at, value.integerValue());
                break;
            case SqlValue::Type::Real:
                // The double is bound as it is; SQLite's REAL storage holds the same binary value.
                bound = sqlite3_bind_double(stmt, at, value.realValue());
                break;
            }
            if (bound != SQLITE_OK)
                throw DriverError{QString::fromUtf8(sqlite3_errmsg(db_))};
        }
        step(stmt, rows);
    }

private:
    static constexpr qsizetype kKept = 16;

    struct Compiled {
        sqlite3_stmt* stmt = nullptr;
        quint64 used = 0;
    };

    // The kept statement for this shape, compiled now when new.
    sqlite3_stmt* compiledFor(const QString& shape)
    {
        // A hit stamps the entry with a new clock value, marking it as most recently used.
        const auto found = compiled_.find(shape);
        if (found != compiled_.end()) {
            found->used = ++clock_;
            return found->stmt;
        }
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = shape.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK) {
            // Finalizing a null statement is harmless, so this also covers a prepare that set
            // nothing.
            sqlite3_finalize(stmt);
            throw DriverError{QString::fromUtf8(sqlite3_errmsg(db_))};
        }
        // Text holding only blanks or comments compiles to no statement while still returning
        // SQLITE_OK.
        if (!stmt)
            throw DriverError{QStringLiteral("빈 문장입니다")};
        // The new statement is compiled before anything is dropped, so a failed compile leaves the
        // kept set as it was. The lowest stamp goes: among stamps 3, 7 and 5, the entry with 3 is
        // finalized.
        if (compiled_.size() >= kKept) {
            auto oldest = compiled_.begin();
            for (auto it = compiled_.begin(); it != compiled_.end(); ++it) {
                if (it->used < oldest->used)
                    oldest = it;
            }
            sqlite3_finalize(oldest->stmt);
            compiled_.erase(oldest);
        }
        compiled_.insert(shape, Compiled{stmt, ++clock_});
        return stmt;
    }

    void step(sqlite3_stmt* stmt, ResultSet* rows)
    {
        const int count = sqlite3_column_count(stmt);
        if (rows) {
            QStringList columns;
            for (int i = 0; i < count; ++i)
                columns.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            rows->setColumns(columns);
        }
        for (;;) {
            // Steps until SQLITE_DONE. An insert or update finishes in one step; a query gives one
            // SQLITE_ROW per row.
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                throw DriverError{QString::fromUtf8(sqlite3_errmsg(db_))};
            // Without a result set, the loop still steps to the end, so the statement runs to
            // completion.
            if (!rows)
                continue;
            for (int i = 0; i < count; ++i) {
                if (rows->passOver(i))
                    continue;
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
                    // sqlite3_column_text comes before sqlite3_column_bytes, so the byte count is
                    // the length of the UTF-8 form just produced. Text and blob columns both land
                    // here.
                    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    rows->addText(bytes, sqlite3_column_bytes(stmt, i));
                }
                }
            }
        }
    }

    sqlite3* db_;
    QHash<QString, Compiled> compiled_;
    // Rises by one at every use; the smallest stamp marks the least recently used statement.
    quint64 clock_ = 0;
};

// Reads through the ODBC connection that Qt's driver holds, with a statement handle of its own:
// numbers as numbers (integers as 64-bit, other numeric types as doubles, as Qt reads them with
// low-precision doubles) and everything else as UTF-16 text, without Qt's value for every cell.
class OdbcRunner : public StatementRunner {
public:
    OdbcRunner(SQLHDBC dbc, int timeoutSeconds) : dbc_(dbc), timeoutSeconds_(timeoutSeconds)
    {
        // A driver that drops prepared statements at a commit or rollback prepares each anew.
        SQLUSMALLINT commit = SQL_CB_DELETE, rollback = SQL_CB_DELETE;
        // keep_ is set only when both info calls succeed and neither commit nor rollback deletes
        // prepared statements. If either call fails, the && chain yields false.
        keep_ = SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_CURSOR_COMMIT_BEHAVIOR, &commit, sizeof commit, nullptr)) &&
                SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollback, sizeof rollback, nullptr)) &&
                commit != SQL_CB_DELETE && rollback != SQL_CB_DELETE;
    }
    ~OdbcRunner() override
    {
        for (const Prepared& prepared : std::as_const(prepared_))
            SQLFreeHandle(SQL_HANDLE_STMT, prepared.stmt);
    }

    void run(const Statement& statement, ResultSet* rows) override
    {
        const QString shape = statement.shape();
        SQLHSTMT stmt = keep_ ? preparedFor(shape) : prepare(shape);
        // A kept handle closes its cursor and drops its parameter bindings for the next run. A
        // handle made for this run alone is freed.
        const auto release = qScopeGuard([this, stmt] {
            if (keep_) {
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            } else {
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            }
        });
        // The buffers stay until the statement has run: the driver reads them at SQLExecute.
        const std::vector<SqlValue>& values = statement.values();
        // Sized once and never resized, so the addresses given to SQLBindParameter stay valid
        // through SQLExecute.
        std::vector<std::u16string> texts(values.size());
        std::vector<SQLBIGINT> integers(values.size());
        std::vector<SQLLEN> lengths(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const SqlValue& value = values[i];
            const auto at = static_cast<SQLUSMALLINT>(i + 1);
            SQLRETURN bound = SQL_SUCCESS;
            switch (value.type()) {
            case SqlValue::Type::Null:
                // SQL_NULL_DATA in the length makes ODBC ignore the buffer, so the empty string's
                // data pointer only fills the slot.
                lengths[i] = SQL_NULL_DATA;
                bound = SQLBindParameter(stmt, at, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, texts[i].data(), 0,
                                         &lengths[i]);
                break;
            case SqlValue::Type::Text:
            case SqlValue::Type::Real: {
                // A real goes as its digits, as the literal gave them: drivers write a double with 17
                // digits, and a decimal column would keep the binary noise (95.05 as 95.049999999999997).
                const QString text = value.type() == SqlValue::Type::Text ? value.textValue() : value.numberText();
                texts[i].assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
                // The length is in bytes: a text of 3 UTF-16 units gives 6.
                lengths[i] = static_cast<SQLLEN>(texts[i].size() * sizeof(char16_t));
                bound = SQLBindParameter(stmt, at, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                         std::max<SQLULEN>(1, texts[i].size()), 0, texts[i].data(), lengths[i],
                                         &lengths[i]);
                break;
            }
            case SqlValue::Type::Integer:
                integers[i] = value.integerValue();
                // integers[i] holds a stable address. The length is not consulted for a fixed-size
                // C type.
                bound = SQLBindParameter(stmt, at, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &integers[i], 0,
                                         &lengths[i]);
                break;
            }
            if (!SQL_SUCCEEDED(bound))
                throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
        }
        const SQLRETURN executed = SQLExecute(stmt);
        // An update or delete that touches no row returns SQL_NO_DATA, which is not a failure
        // here.
        if (executed != SQL_NO_DATA && !SQL_SUCCEEDED(executed))
            throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
        if (!rows)
            return;
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
            throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
        QStringList columns;
        std::vector<SQLSMALLINT> kinds;
        for (SQLUSMALLINT i = 1; i <= count; ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            // A name is cut at 255 units, and nameLength can report the full length, hence the min
            // below.
            if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, i, name, 255, &nameLength, &type, &size, &digits, &nullable)))
                throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
            columns.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(name), std::min<SQLSMALLINT>(nameLength, 255)));
            // The SQL type of each column decides how readCell fetches it.
            kinds.push_back(type);
        }
        rows->setColumns(columns);
        for (;;) {
            const SQLRETURN fetched = SQLFetch(stmt);
            if (fetched == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(fetched))
                throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
            // Columns are read in ascending order, as SQLGetData requires by default. ODBC counts
            // columns from 1, while passOver counts from 0.
            for (SQLUSMALLINT i = 1; i <= count; ++i) {
                if (!rows->passOver(i - 1))
                    readCell(stmt, i, kinds[i - 1], *rows);
            }
        }
    }

private:
    static constexpr qsizetype kKept = 16;

    struct Prepared {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        quint64 used = 0;
    };

    // A new handle with the statement prepared on it; throws the driver's text.
    SQLHSTMT prepare(const QString& shape)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        // No statement handle exists yet, so the connection handle carries the diagnostics.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
            throw DriverError{diagnostics(SQL_HANDLE_DBC, dbc_)};
        // A driver without query timeouts refuses it; the connection's watchdog still ends a statement
        // that gets no answer.
        if (timeoutSeconds_ > 0)
            SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds_)), 0);
        // The shape goes as UTF-16, the width of SQLWCHAR the W functions take here.
        std::u16string text(reinterpret_cast<const char16_t*>(shape.utf16()), static_cast<std::size_t>(shape.size()));
        if (!SQL_SUCCEEDED(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()),
                                       static_cast<SQLINTEGER>(text.size())))) {
            const QString why = diagnostics(SQL_HANDLE_STMT, stmt);
            // The handle is freed before the throw, so a failed prepare leaves nothing behind.
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw DriverError{why};
        }
        return stmt;
    }

    // The kept handle for this shape, prepared now when new; the least recently used goes.
    SQLHSTMT preparedFor(const QString& shape)
    {
        const auto found = prepared_.find(shape);
        if (found != prepared_.end()) {
            found->used = ++clock_;
            return found->stmt;
        }
        SQLHSTMT stmt = prepare(shape);
        // The same least-recently-used rule as the SQLite runner. Here too the new handle is
        // prepared first, so a failed prepare frees nothing kept.
        if (prepared_.size() >= kKept) {
            auto oldest = prepared_.begin();
            for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
                if (it->used < oldest->used)
                    oldest = it;
            }
            SQLFreeHandle(SQL_HANDLE_STMT, oldest->stmt);
            prepared_.erase(oldest);
        }
        prepared_.insert(shape, Prepared{stmt, ++clock_});
        return stmt;
    }

    static bool isInteger(SQLSMALLINT type)
    {
        // SQL_BIT reads as the integer 0 or 1.
        return type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT || type == SQL_BIGINT ||
               type == SQL_BIT;
    }
    static bool isReal(SQLSMALLINT type)
    {
        // DECIMAL and NUMERIC read as doubles, the same as the floating types.
        return type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_DECIMAL ||
               type == SQL_NUMERIC;
    }

    void readCell(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, ResultSet& rows)
    {
        SQLLEN indicator = 0;
        if (isInteger(type)) {
            SQLBIGINT value = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_SBIGINT, &value, 0, &indicator)))
                throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
            indicator == SQL_NULL_DATA ? rows.addNull() : rows.addInteger(value);
            return;
        }
        if (isReal(type)) {
            double value = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_DOUBLE, &value, 0, &indicator)))
                throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
            indicator == SQL_NULL_DATA ? rows.addNull() : rows.addDouble(value);
            return;
        }
        // Text comes in pieces when it is longer than the buffer; each piece ends with a NUL.
        text_.clear();
        for (;;) {
            // sizeof buffer_ is in bytes: 2048 bytes hold 1024 units, of which 1023 are text and
            // one is the terminating NUL.
            const SQLRETURN got = SQLGetData(stmt, column, SQL_C_WCHAR, buffer_, sizeof buffer_, &indicator);
            // SQL_NO_DATA means nothing is left of this column to return.
            if (got == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(got))
                throw DriverError{diagnostics(SQL_HANDLE_STMT, stmt)};
            if (indicator == SQL_NULL_DATA) {
                rows.addNull();
                return;
            }
            const std::size_t capacity = sizeof buffer_ / sizeof buffer_[0] - 1;
            // The indicator gives the bytes still left in the whole value, not in this piece;
            // SQL_NO_TOTAL means the driver doesn't know, and then the buffer is full. A 3000-unit
            // text reports 6000 bytes and yields 1023 units, then 1023 more, then the last 954
            // with SQL_SUCCESS.
            const std::size_t units = indicator == SQL_NO_TOTAL
                ? capacity
                : std::min<std::size_t>(static_cast<std::size_t>(indicator) / sizeof(char16_t), capacity);
            text_.append(buffer_, units);
            // SQL_SUCCESS_WITH_INFO on a text read means the text was cut and more remains, so the
            // loop asks again.
            if (got == SQL_SUCCESS)
                break;
        }
        // text_ is a member reused for every text cell, so it is cleared before each one.
        rows.addText16(text_.data(), text_.size());
    }

    static QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
    {
        QStringList messages;
        // Diagnostic records count from 1. The loop stops when SQLGetDiagRecW stops succeeding
        // after the last record.
        for (SQLSMALLINT record = 1;; ++record) {
            SQLWCHAR state[6] = {};
            SQLWCHAR message[1024] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, record, state, &native, message, 1023, &length)))
                break;
            // A message is cut at 1023 units, and length can report the full length, hence the
            // min.
            messages << QString::fromUtf16(reinterpret_cast<const char16_t*>(message), std::min<SQLSMALLINT>(length, 1023));
        }
        return messages.join(QLatin1Char(' '));
    }

    SQLHDBC dbc_;
    int timeoutSeconds_;
    bool keep_ = false;
    QHash<QString, Prepared> prepared_;
    quint64 clock_ = 0;
    // buffer_ and text_ serve every text cell of every statement run through this runner.
    char16_t buffer_[1024];
    std::u16string text_;
};

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    // Only Qt's SQLite driver qualifies. The typeName check makes sure the variant holds a
    // sqlite3* before it is read out.
    if (db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer value itself, and constData points at that pointer.
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

std::unique_ptr<StatementRunner> StatementRunner::forDatabase(const QSqlDatabase& db, int timeoutSeconds)
{
    // SQLite first, then ODBC, then the generic Qt path for any other driver.
    if (sqlite3* handle = sqliteHandle(db))
        return std::make_unique<SqliteRunner>(handle);
    // odbcHandle is asked only for the QODBC driver. A null handle falls through to QtRunner.
    if (SQLHDBC handle = db.driverName() == QLatin1String("QODBC") ? odbcHandle(*db.driver()) : SQL_NULL_HDBC)
        return std::make_unique<OdbcRunner>(handle, timeoutSeconds);
    return std::make_unique<QtRunner>(db);
}

} // namespace ledora
