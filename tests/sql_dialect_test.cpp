/*
 * Each test builds Statements from SQL text and values marked by compared() or SqlValue, then asks
 * the dialect that SqlDialect::forDbms picks for an engine what it would send. The dialect decides
 * which values are bound as NULL, how a sequence draw is sent, which engines it refuses and how an
 * Oracle unit begins. Results are compared as plain strings, and each failure names the dialect.
 */
#include "data/sql_dialect.h"

#include "qt_print.h"

#include <gtest/gtest.h>

using ledora::compared;
using ledora::SqlValue;
using ledora::Statement;

namespace {

// The values as the engine gets them bound: t:TEXT, i:NUMBER, r:NUMBER, NULL; joined by '|'.
std::string boundValues(const Statement& statement)
{
    QStringList out;
    // Values appear in the order values() gives them, so an expected string also pins how many
    // values were bound.
    for (const SqlValue& v : statement.values()) {
        switch (v.type()) {
        case SqlValue::Type::Null: out << QStringLiteral("NULL"); break;
        case SqlValue::Type::Text: out << QStringLiteral("t:") + v.textValue(); break;
        case SqlValue::Type::Integer: out << QStringLiteral("i:%1").arg(v.integerValue()); break;
        // arg() with its default 'g' form prints 0.0 as "0", which is why the set case expects
        // r:0.
        case SqlValue::Type::Real: out << QStringLiteral("r:%1").arg(v.realValue()); break;
        }
    }
    return out.join(QLatin1Char('|')).toStdString();
}

} // namespace

// Oracle reads '' as NULL; engines with real empty texts get NULL bound for an empty text that is
// compared or assigned, and nothing else changes: not the text the trace shows, not inserted values.
TEST(EmptyLiteral, ComparedAsNullElsewhereUntouched)
{
    // Three compared values: a null QString, "1001", and the two-character text '' (two quote
    // marks). Only the first is empty.
    const Statement where = QStringLiteral("select * from ledora\nwhere rno = ") + compared(QString())
        + QStringLiteral(" and ocode = ") + compared(QStringLiteral("1001")) + QStringLiteral(" and code = ")
        + compared(QStringLiteral("''"));
    // These values come from SqlValue::text rather than compared(), so the engine rule for empty
    // texts does not touch them.
    const Statement insert = QStringLiteral("insert into t (a, b) values (") + SqlValue::text(QString())
        + QStringLiteral(", ") + SqlValue::text(QStringLiteral("x")) + QStringLiteral(")");
    const Statement set = QStringLiteral("update ledora set name = ") + compared(QString())
        + QStringLiteral(",cost = ") + SqlValue::real(0).quoted();
    // The cases hold references to the three statements above, which outlive the array.
    const struct {
        QSqlDriver::DbmsType engine;
        const Statement& statement;
        const char* bound;
    } cases[] = {
        {QSqlDriver::PostgreSQL, where, "NULL|t:1001|t:''"},
        {QSqlDriver::UnknownDbms, where, "NULL|t:1001|t:''"},
        {QSqlDriver::Oracle, where, "t:|t:1001|t:''"},
        {QSqlDriver::SQLite, where, "t:|t:1001|t:''"},
        {QSqlDriver::PostgreSQL, insert, "t:|t:x"},
        {QSqlDriver::PostgreSQL, set, "NULL|r:0"},
    };
    for (const auto& c : cases) {
        const auto dialect = ledora::SqlDialect::forDbms(c.engine);
        // bound() returns a new Statement. The checks after the loop show that the originals keep
        // their text and shape.
        const Statement sent = dialect->bound(c.statement);
        EXPECT_EQ(boundValues(sent), c.bound) << dialect->name().toStdString() << ": " << c.statement.text().toStdString();
    }
    // The trace text quotes every value: the empty text becomes '', and the value '' has its two
    // quotes doubled to four and wrapped, giving six.
    EXPECT_EQ(where.text(), QStringLiteral("select * from ledora\nwhere rno = '' and ocode = '1001' and code = ''''''"));
    // The shape puts ? in place of each compared value.
    EXPECT_EQ(where.shape(), QStringLiteral("select * from ledora\nwhere rno = ? and ocode = ? and code = ?"));
}

// The one Oracle-only statement reads as on Oracle in the trace; other engines run their own draw.
TEST(SequenceDraw, ReadsAsOracleAndRunsTheEnginesOwnDraw)
{
    // Oracle expects the joined steps to be empty. SQLite and unknown engines expect two steps, an
    // increment and then a select of the new value, joined by "; ".
    const struct {
        QSqlDriver::DbmsType engine;
        const char* sent;
    } cases[] = {
        {QSqlDriver::Oracle, ""},
        {QSqlDriver::PostgreSQL, "select nextval('ledora_rno') as mDATA"},
        {QSqlDriver::SQLite, "UPDATE LEDORA_rno SET value = value + 1; SELECT value AS mDATA FROM LEDORA_rno"},
        {QSqlDriver::UnknownDbms, "UPDATE LEDORA_rno SET value = value + 1; SELECT value AS mDATA FROM LEDORA_rno"},
    };
    for (const auto& c : cases) {
        const auto dialect = ledora::SqlDialect::forDbms(c.engine);
        const Statement draw = dialect->sequenceDraw(QStringLiteral("LEDORA_rno"), QStringLiteral("mDATA"));
        // Every engine's draw keeps the Oracle text, so the trace reads the same whatever engine
        // runs it.
        EXPECT_EQ(draw.text(), QStringLiteral("select LEDORA_rno.nextval mDATA from DUAL")) << dialect->name().toStdString();
        EXPECT_EQ(draw.tableName(), QStringLiteral("LEDORA_rno"));
        QStringList steps;
        for (const Statement& step : draw.sentAs())
            steps << step.text();
        EXPECT_EQ(steps.join(QStringLiteral("; ")).toStdString(), c.sent) << dialect->name().toStdString();
    }
}

TEST(SqlDialect, ChosenByTheDbmsTheDriverReports)
{
    const struct {
        const char* dbmsName;
        const char* dialect;
        bool refused;
    } cases[] = {
        {"SQLite", "SQLite", false},         {"PostgreSQL", "PostgreSQL", false},
        {"Oracle", "Oracle", false},         {"MySQL", "MySQL/MariaDB", true},
        {"MariaDB", "MySQL/MariaDB", true},  {"Microsoft SQL Server", "ODBC", false},
    };
    for (const auto& c : cases) {
        // dbmsNamed maps the name the driver reports to a DbmsType. MySQL and MariaDB share one
        // dialect, and SQL Server falls to the ODBC one.
        const auto dialect = ledora::SqlDialect::forDbms(ledora::SqlDialect::dbmsNamed(QString::fromLatin1(c.dbmsName)));
        EXPECT_EQ(dialect->name().toStdString(), c.dialect) << c.dbmsName;
        // A dialect counts as refused when its refusal() text is non-empty.
        EXPECT_EQ(!dialect->refusal().isEmpty(), c.refused) << c.dbmsName;
    }
}

// Oracle's LOCK TABLE would wait for ever behind another writer; it waits the unit's lock wait.
TEST(SqlDialect, OracleLockWaitsTheLockWaitInSeconds)
{
    const auto oracle = ledora::SqlDialect::forDbms(QSqlDriver::Oracle);
    // beginUnit gives two texts, an empty one and then the lock. With no variable set, the wait is
    // 5 seconds.
    EXPECT_EQ(oracle->beginUnit(), QStringList({QString(), QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE WAIT 5")}));
    qputenv("LEDORA_LOCK_WAIT_MS", "1200");
    // 1200 ms is shown as WAIT 2, so a part of a second counts as a whole second (1.2 becomes 2).
    EXPECT_EQ(oracle->beginUnit().last(), QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE WAIT 2"));
    // Unsetting the variable gives later tests the default wait again. EXPECT failures do not skip
    // this line.
    qunsetenv("LEDORA_LOCK_WAIT_MS");
}
