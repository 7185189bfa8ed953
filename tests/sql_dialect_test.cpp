#include "data/sql_dialect.h"

#include "qt_print.h"

#include <gtest/gtest.h>

using ledora::emptyLiteralsComparedAsNull;

// Oracle reads '' as NULL; engines with real empty texts get NULL after a comparison (or an
// assignment, where Oracle stores NULL as well), and nothing else of the text changes.
TEST(EmptyLiteral, ComparedAsNullElsewhereUntouched)
{
    const struct {
        const char* statement;
        const char* sent;
    } cases[] = {
        {"select * from ledora\nwhere rno = ''", "select * from ledora\nwhere rno = NULL"},
        {"where rno=''", "where rno=NULL"},
        {"where a <> '' and b >= '' and c<''", "where a <> NULL and b >= NULL and c<NULL"},
        {"where ocode = '1001' and code = ''", "where ocode = '1001' and code = NULL"},
        {"update ledora set name = ''\nwhere code = 'x'", "update ledora set name = NULL\nwhere code = 'x'"},
        // Not compared: a value in a list stays as it is.
        {"insert into t (a, b) values ('', 'x')", "insert into t (a, b) values ('', 'x')"},
        // A doubled quote inside a literal is no empty literal.
        {"where code = ''''", "where code = ''''"},
        {"where code = 'it''s' and name = 'a = '''", "where code = 'it''s' and name = 'a = '''"},
        {"where name = 'x = ''' and code = ''", "where name = 'x = ''' and code = NULL"},
        {"where \"a = ''\" = ''", "where \"a = ''\" = NULL"},
        {"-- rno = ''\nwhere rno = ''", "-- rno = ''\nwhere rno = NULL"},
        {"where code = 'abc", "where code = 'abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emptyLiteralsComparedAsNull(QString::fromUtf8(c.statement)).toStdString(), c.sent) << c.statement;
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
        const auto dialect = ledora::SqlDialect::forDbms(ledora::SqlDialect::dbmsNamed(QString::fromLatin1(c.dbmsName)));
        EXPECT_EQ(dialect->name().toStdString(), c.dialect) << c.dbmsName;
        EXPECT_EQ(!dialect->refusal().isEmpty(), c.refused) << c.dbmsName;
    }
}

// Oracle's LOCK TABLE would wait for ever behind another writer; it waits the unit's lock wait.
TEST(SqlDialect, OracleLockWaitsTheLockWaitInSeconds)
{
    const auto oracle = ledora::SqlDialect::forDbms(QSqlDriver::Oracle);
    EXPECT_EQ(oracle->beginUnit(), QStringList({QString(), QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE WAIT 5")}));
    qputenv("LEDORA_LOCK_WAIT_MS", "1200");
    EXPECT_EQ(oracle->beginUnit().last(), QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE WAIT 2"));
    qunsetenv("LEDORA_LOCK_WAIT_MS");
}
