/*
 * Pins down which cell texts readAsNumber turns into numbers, and which it leaves as text. For
 * numbers it also checks the number format that keeps the text's look: grouping, decimals,
 * exponent or percent.
 */
#include "export/number_entry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ledora {
namespace {

TEST(NumberEntry, TextsTheSpreadsheetTakesAsNumbers)
{
    struct Case {
        const char* text;
        double value;
        const char* format;
    };
    // Percent divides by 100 and keeps the typed decimals, so "12.5%" gives 0.125 with "0.00%".
    // Parentheses mean negative, so "(12)" is -12. Values are held to 15 significant digits.
    const Case cases[] = {
        {"12", 12, ""},
        {"0012", 12, ""},  // leading zeros go
        {"000", 0, ""},
        {" 12 ", 12, ""},
        {"-1.5", -1.5, ""},
        {"+3", 3, ""},
        {"-0", 0, ""},
        {".5", 0.5, ""},
        {"5.", 5, ""},
        {"1000.5", 1000.5, ""},
        {"100.05", 100.05, ""},
        {"(12)", -12, ""},
        {"1,000", 1000, "#,##0"},
        {"-1,234,567.25", -1234567.25, "#,##0.00"},
        {"1e5", 100000, "0.00E+00"},
        {"1.5E-3", 0.0015, "0.00E+00"},
        {"12%", 0.12, "0%"},
        {"12.5%", 0.125, "0.00%"},
        {"20240105", 20240105, ""},
        {"1234567890123456789", 1.23456789012345e18, ""},  // 15 significant digits
        {"0.12345678901234567", 0.123456789012345, ""},
        {"9.99999999999999E+307", 9.99999999999999e307, "0.00E+00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto entry = readAsNumber(QString::fromUtf8(c.text));
        ASSERT_TRUE(entry.has_value());
        EXPECT_DOUBLE_EQ(entry->value, c.value);
        // "-0" must come back as plain 0, since EXPECT_DOUBLE_EQ alone counts -0 and 0 as equal.
        EXPECT_FALSE(std::signbit(entry->value) && entry->value == 0) << "negative zero";
        EXPECT_EQ(entry->numberFormat, QLatin1String(c.format));
    }
}

TEST(NumberEntry, TextsThatStayText)
{
    // Only spaces around a number are dropped ("\t12" stays text). Groups need exactly three
    // digits after each comma, and full-width digits, hexadecimal, dates, times, currency signs,
    // formulas, inf, nan and the overflowing 1e400 all stay text.
    for (const char* text : {"", " ", "abc", "12abc", "1 000", "1,00", "1,0000", ",100", "1.000,5", "1,000e3",
                             "1e", "e5", ".", "-", "+-1", "--1", "(-12)", "(12", "12)", "0x10", "inf", "nan",
                             "1e400", "2024-01-05", "1/2", "12:30", "$12", "TRUE", "=1+1", "１２",
                             "00123 중복 rno 77 : 2건", "M8x20", "\t12"}) {
        EXPECT_FALSE(readAsNumber(QString::fromUtf8(text)).has_value()) << text;
    }
}

} // namespace
} // namespace ledora
