/*
 * Turns doubles and texts into the exact characters that the log and the statements show, and
 * checks customer codes that become part of table names. The three number functions share one
 * formatter, which lets std::to_chars round in scientific form and then rebuilds plain or exponent
 * text from the digit string and the exponent. The three differ only in precision and separator.
 * Quote doubling stands alone. tableSuffix and fitsTableName both strip CHAR padding through the
 * same helper, so they agree on which codes are taken.
 */
#include "data/sql_text.h"

#include "core/error.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace ledora {

const QString& decimalSeparator()
{
    // A function-local static, set once on first call; a locale change after that call does not
    // reach floatText.
    static const QString separator = QLocale::system().decimalPoint();
    return separator;
}

namespace {

// precision: significant digits less one; negative for the shortest text that reads back exactly.
QString generalFloatText(double value, int precision, const QString& sep)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    // Scientific form with 15 significant digits does the rounding; to_chars ignores the C locale,
    // which Qt sets from the environment.
    char buffer[40];
    // A precision of 14 digits after the point gives 15 significant digits. Without a precision,
    // to_chars gives the shortest text that reads back as the same double.
    const auto result = precision < 0
        ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // Scientific output of a finite non-zero value always holds an 'e', so e is a valid index
    // here; NaN, infinity and zero returned above.
    const std::size_t e = text.find('e');
    QString digits;
    // Keeps only the mantissa digits, with no sign and no point: -15.0 comes as
    // "-1.50000000000000e+01" and gives digits "150000000000000" with exponent 1.
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += QLatin1Char(c);
    int exponent = 0;
    // from_chars takes no leading '+', so it is stepped over; a '-' is read as part of the number.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // At least one digit stays: "150000000000000" becomes "15".
    while (digits.size() > 1 && digits.back() == QLatin1Char('0'))
        digits.chop(1);

    QString out;
    if (value < 0)
        out += QLatin1Char('-');
    // Exponent form outside [1E-4, 1E15): 1.5e-5 gives digits "15", exponent -5, so "1.5E-5"; 1e15
    // gives "1E15".
    if (exponent >= 15 || exponent < -4) {
        out += digits.front();
        if (digits.size() > 1)
            out += sep + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        // 950 gives digits "95", exponent 2, whole 3, so "95" plus one zero makes "950". 12.5
        // gives "125", exponent 1, whole 2, so "12" + sep + "5".
        const qsizetype whole = exponent + 1;
        out += digits.left(whole);
        if (digits.size() < whole)
            out += QString(whole - digits.size(), QLatin1Char('0'));
        else if (digits.size() > whole)
            out += sep + digits.mid(whole);
    } else {
        // 0.0025 gives digits "25", exponent -3, so "0" + sep + "00" + "25" makes "0.0025".
        out += QLatin1Char('0') + sep + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

} // namespace

QString floatText(double value)
{
    return generalFloatText(value, 14, decimalSeparator());
}

QString sqlNumberText(double value)
{
    return generalFloatText(value, 14, QStringLiteral("."));
}

QString exactFloatText(double value)
{
    return generalFloatText(value, -1, QStringLiteral("."));
}

QString sqlText(const QString& value)
{
    // A text without a quote goes back as it came; only a text that has a quote is rebuilt.
    if (!value.contains(QLatin1Char('\'')))
        return value;
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return doubled;
}

namespace {

// CHAR columns pad codes with blanks; the table's name has none.
QString unpadded(const QString& customerCode)
{
    QString code = customerCode;
    // Only trailing blanks go. A leading or inner blank stays and then fails the character check.
    while (code.endsWith(QLatin1Char(' ')))
        code.chop(1);
    return code;
}

} // namespace

bool fitsTableName(const QString& customerCode)
{
    const QString code = unpadded(customerCode);
    const auto allowed = [](QChar c) {
        // QChar::isLetter takes letters of any script, so a Hangul code passes.
        return c.isLetter() || c.isDigit() || c == u'_' || c == u'$' || c == u'#';
    };
    // An empty or all-blank code is refused.
    return !code.isEmpty() && std::all_of(code.begin(), code.end(), allowed);
}

QString tableSuffix(const QString& customerCode)
{
    const QString code = unpadded(customerCode);
    // The check reads the padded code, and fitsTableName strips it again. The message shows the
    // code as given, padding included.
    if (!fitsTableName(customerCode))
        throw Error(QStringLiteral("거래선코드 '%1'는 납품 테이블 이름에 쓸 수 없습니다 (문자, 숫자, _ $ # 만 허용)")
                        .arg(customerCode));
    return code;
}

} // namespace ledora
