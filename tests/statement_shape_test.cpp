/*
 * shapeOf turns a statement into a shape: its text with the literal values a parameter can stand
 * for replaced by ?, plus those values as text or integer. It gives no shape when a statement
 * cannot be shaped reliably. Each ShapeCase supplies a statement and its expected text and values,
 * and INSTANTIATE_TEST_SUITE_P runs one named test per case.
 */
#include "data/statement_shape.h"

#include <QByteArrayList>
#include <gtest/gtest.h>

using namespace ledora;

namespace {

// name becomes the test instance's name through the lambda below, so it must stay a plain
// identifier.
struct ShapeCase {
    const char* name;
    const char* statement;
    const char* text;    // nullptr: the statement keeps no shape
    const char* values;  // the values as t:TEXT and i:NUMBER, joined by '|'
};

// A Value is either text or integer, so reals such as 12.5 cannot appear here and stay in the
// shape's text.
QByteArray valuesOf(const StatementShape& shape)
{
    QByteArrayList out;
    for (const StatementShape::Value& value : shape.values)
        out << (value.isText ? "t:" + value.text : "i:" + QByteArray::number(value.integer));
    return out.join('|');
}

class StatementShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StatementShapeTest, TakesOutOnlyTheValuesThatAParameterCanStandFor)
{
    const ShapeCase& c = GetParam();
    const std::optional<StatementShape> shape = shapeOf(QString::fromUtf8(c.statement));
    if (!c.text) {
        // The message is built only when the expectation fails, that is when a shape exists, so
        // shape-> is then valid.
        EXPECT_FALSE(shape.has_value()) << shape->text.constData();
        return;
    }
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->text, QByteArray(c.text));
    EXPECT_EQ(valuesOf(*shape), QByteArray(c.values));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementShapeTest,
    ::testing::Values(
        ShapeCase{"PairCondition", "select count(*) as cnt from ledora\nwhere ocode = '1001' and code = '10001'",
                  "select count(*) as cnt from ledora\nwhere ocode = ? and code = ?", "t:1001|t:10001"},
        ShapeCase{"OrderByColumnNumberStays", "select * from oh1001 where rno = 7 order by 1",
                  "select * from oh1001 where rno = ? order by 1", "i:7"},
        ShapeCase{"SelectListStays", "select 'x', 5 from vesk where io in ('O','I')",
                  "select 'x', 5 from vesk where io in (?,?)", "t:O|t:I"},
        ShapeCase{"SubquerySelectListStays", "delete from ledora where rno in (select 3 from vesk where ocode = '1')",
                  "delete from ledora where rno in (select 3 from vesk where ocode = ?)", "t:1"},
        ShapeCase{"InsertValuesRealsKeepTheirText",
                  "insert into LEDORA (rno,ocode,cost,name) values (18355,'1001',12.5,'볼트 ''M8''')",
                  "insert into LEDORA (rno,ocode,cost,name) values (?,?,12.5,?)", "i:18355|t:1001|t:볼트 'M8'"},
        ShapeCase{"UpdateSetAndWhere", "update ledora set cost = 950, vat = -95, name = '' where rno = 2",
                  "update ledora set cost = ?, vat = -?, name = ? where rno = ?", "i:950|i:95|t:|i:2"},
        ShapeCase{"NamesWithDigitsAndQuotedNames", "select * from \"oh 1\" where oh1001.c2 = '1' and [x 5] = 5",
                  "select * from \"oh 1\" where oh1001.c2 = ? and [x 5] = ?", "t:1|i:5"},
        ShapeCase{"BeyondSixtyFourBitsAndHexStay",
                  "select * from t where a = 9223372036854775808 and b = 0x1F and c = 1e3 and d = x'0A'",
                  "select * from t where a = 9223372036854775808 and b = 0x1F and c = 1e3 and d = x'0A'", ""},
        ShapeCase{"LargestIntegerTaken", "select * from t where a = 9223372036854775807",
                  "select * from t where a = ?", "i:9223372036854775807"},
        ShapeCase{"NoValues", "SELECT value AS mDATA FROM LEDORA_rno", "SELECT value AS mDATA FROM LEDORA_rno", ""},
        ShapeCase{"LimitStays", "select * from t where a = 1 limit 1", "select * from t where a = ? limit 1", "i:1"},
        ShapeCase{"NotAQuery", "PRAGMA journal_mode = WAL", nullptr, ""},
        ShapeCase{"Transaction", "BEGIN IMMEDIATE", nullptr, ""},
        ShapeCase{"Comment", "select * from t where a = 1 -- and b = 2", nullptr, ""},
        ShapeCase{"BlockComment", "select * from t /* x */ where a = 1", nullptr, ""},
        ShapeCase{"OwnParameter", "select * from t where a = ?", nullptr, ""},
        ShapeCase{"NamedParameter", "select * from t where a = :a", nullptr, ""},
        ShapeCase{"DollarParameter", "select * from t where a = $a", nullptr, ""},
        ShapeCase{"UnclosedLiteral", "select * from t where a = 'x", nullptr, ""},
        ShapeCase{"Empty", "  ", nullptr, ""}),
    [](const ::testing::TestParamInfo<ShapeCase>& param) { return std::string(param.param.name); });

} // namespace
