/*
 * floatText is the log's text, with the locale's decimal separator. sqlNumberText is the
 * statement's text, always with '.'. Both give the same general form with up to 15 significant
 * digits. sqlText doubles single quotes. tableSuffix accepts a code only if it is made of
 * identifier characters, and otherwise throws an Error that quotes the code.
 */
#include "core/error.h"
#include "data/sql_text.h"

#include <gtest/gtest.h>

using namespace ledora;

namespace {

// Expected texts are written with '.'; the program uses the locale's separator.
QString localized(const char* text)
{
    // Every '.' is swapped, which is safe because each expected text has at most one.
    return QString::fromLatin1(text).replace(QLatin1Char('.'), decimalSeparator());
}

} // namespace

// The log's text takes the locale's separator, the statement's always '.', so that a "," locale
// cannot turn a price into a text (this binary may run under either).
TEST(FloatText, GeneralFormWith15Digits)
{
    // The cases show 15 significant digits (123456789012345.67 becomes 123456789012346, 1/3 gives
    // fifteen 3s). Exponent form starts at 1E15, and below 0.0001 (0.00009999 becomes 9.999E-5).
    // -0.0 prints as 0.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {950, "950"},
        {12.5, "12.5"},
        {0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1E15"},
        {-1e15, "-1E15"},
        {1.5e-5, "1.5E-5"},
        {1234.5, "1234.5"},
        {86.36, "86.36"},
        {1500, "1500"},
        {999999999999999, "999999999999999"},
        {999999999999999.9, "1E15"},     // rounds up into exponent form
        {123456789012345.67, "123456789012346"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00009999, "9.999E-5"},
        {1.25e20, "1.25E20"},
        {100000, "100000"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatText(c.value), localized(c.text)) << "value " << c.value;
        EXPECT_EQ(sqlNumberText(c.value), QString::fromLatin1(c.text)) << "value " << c.value;
    }
}

TEST(SqlText, DoublesQuotesAndLeavesOrdinaryValues)
{
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"20345", "20345"},
        {"AB-100 ", "AB-100 "},
        {"", ""},
        {"O'Neil", "O''Neil"},
        {"''", "''''"},
        {"1/2' 니플", "1/2'' 니플"},
    };
    // sqlText only doubles each quote; it adds no surrounding quotes and keeps trailing spaces.
    for (const auto& c : cases)
        EXPECT_EQ(sqlText(QString::fromUtf8(c.value)), QString::fromUtf8(c.text)) << c.value;
}

TEST(TableSuffix, AcceptsIdentifierPartsOnly)
{
    // Trailing spaces from CHAR padding are cut, and letters outside ASCII are allowed.
    const std::pair<const char*, const char*> accepted[] = {
        {"1001", "1001"}, {"abc_1", "abc_1"}, {"A$B#9", "A$B#9"}, {"C2001", "C2001"},
        {"1001  ", "1001"},  // CHAR padding
        {"거래1", "거래1"}, {"Ärger", "Ärger"}};
    for (const auto& [code, suffix] : accepted)
        EXPECT_EQ(tableSuffix(QString::fromUtf8(code)), QString::fromUtf8(suffix)) << code;

    // An empty code, a leading space, a tab, or any punctuation other than _ $ # is rejected, even
    // with a valid part before it.
    for (const char* code : {"", "   ", "x y", " 1001", "10;01", "a-b", "1001'--", "a.b", "a\"b", "1001\t"}) {
        try {
            tableSuffix(QString::fromUtf8(code));
            ADD_FAILURE() << "accepted '" << code << "'";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1Char('\'') + QString::fromUtf8(code) + QLatin1Char('\'')))
                << e.what();
        }
    }
}

TEST(TableSuffix, MessageNamesCodeAndAllowedCharacters)
{
    try {
        tableSuffix(QStringLiteral("x y"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("거래선코드 'x y'는 납품 테이블 이름에 쓸 수 없습니다 (문자, 숫자, _ $ # 만 허용)"));
    }
}
