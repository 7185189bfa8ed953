/*
 * Decides whether a text would be taken as a number on entry into a spreadsheet cell, and with
 * which number format, using one regular expression and a cut of significant digits. readAsNumber
 * matches the text, rejects unbalanced or signed parentheses, cuts and converts the mantissa,
 * applies the sign, and then picks the format from the percent sign, the exponent or the thousands
 * groups.
 */
#include "export/number_entry.h"

#include <QRegularExpression>

#include <cmath>

namespace ledora {

namespace {

// The largest number the application accepts as typed.
constexpr double kLargest = 9.99999999999999e307;
constexpr int kSignificantDigits = 15;

// Zeroes the digits after the 15th significant one, as the application drops them on entry.
QString keepSignificantDigits(QString mantissa)
{
    // Non-digits and leading zeros are skipped, so "12345678901234567" becomes
    // "12345678901234500": the 16th and 17th significant digits turn to 0.
    int significant = 0;
    for (QChar& c : mantissa) {
        if (!c.isDigit() || (significant == 0 && c == u'0'))
            continue;
        if (++significant > kSignificantDigits)
            c = u'0';
    }
    return mantissa;
}

} // namespace

std::optional<NumberEntry> readAsNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^ *(?<open>\\()?(?<sign>[+-])?"
        "(?:(?<grouped>[0-9]{1,3}(?:,[0-9]{3})+)(?<groupedFraction>\\.[0-9]*)?"
        "|(?<digits>[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?<exponent>[eE][+-]?[0-9]+)?)"
        "(?<percent>%)?(?<close>\\))? *$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool parenthesised = match.hasCaptured(u"open");
    // "(5)" gives -5, while "(5", "5)" and "(-5)" stay text.
    if (parenthesised != match.hasCaptured(u"close") || (parenthesised && match.hasCaptured(u"sign")))
        return std::nullopt;

    const bool grouped = match.hasCaptured(u"grouped");
    // "1,234.5" becomes "1234.5". The pattern gives a grouped number no exponent.
    QString mantissa = grouped ? match.captured(u"grouped").remove(u',') + match.captured(u"groupedFraction")
                               : match.captured(u"digits");
    bool ok = false;
    double value = (keepSignificantDigits(mantissa) + match.captured(u"exponent")).toDouble(&ok);
    // The bound is checked before the sign is applied, so it limits the magnitude; "1e308" is over
    // it and stays text.
    if (!ok || !std::isfinite(value) || value > kLargest)
        return std::nullopt;
    if (parenthesised || match.captured(u"sign") == u"-")
        value = -value;
    if (value == 0)
        value = 0;  // no negative zero in a sheet

    NumberEntry entry;
    const qsizetype point = mantissa.indexOf(u'.');
    // "1." has a point but no fraction, so "1.%" gives 0.01 with "0%", while "1.5%" gives 0.015
    // with "0.00%".
    const bool hasFraction = point >= 0 && point + 1 < mantissa.size();
    if (match.hasCaptured(u"percent")) {
        entry.value = value / 100;
        entry.numberFormat = hasFraction ? QStringLiteral("0.00%") : QStringLiteral("0%");
        return entry;
    }
    entry.value = value;
    // An exponent beats thousands groups, and a plain "12" keeps the empty format.
    if (match.hasCaptured(u"exponent"))
        entry.numberFormat = QStringLiteral("0.00E+00");
    else if (grouped)
        entry.numberFormat = hasFraction ? QStringLiteral("#,##0.00") : QStringLiteral("#,##0");
    return entry;
}

} // namespace ledora
