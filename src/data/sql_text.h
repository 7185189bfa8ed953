#pragma once

#include <QString>

namespace ledora {

// Price text for the log and the grid: 15 significant digits, no trailing zeros, the locale's decimal
// separator read at start, exponent form at >= 1E15 and below 0.0001 (950, 12.5, -2.5, 1E15, 1.5E-5).
QString floatText(double value);

// The same text with '.' whatever the locale, for statements: every engine reads it as a number,
// where '950,5' is a text to SQLite and an error to PostgreSQL.
QString sqlNumberText(double value);

// The statement form with as many digits as the value needs to read back as the very same double (at
// most 17): what was read from the database goes back to it unchanged.
QString exactFloatText(double value);

// The locale's decimal separator as floatText uses it (read once, on first use).
const QString& decimalSeparator();

// A value to stand between single quotes: a quote inside is doubled, anything else unchanged.
QString sqlText(const QString& value);

// A customer code that becomes part of a delivery table name; throws ledora::Error unless it is
// made of letters (of any script), digits, '_', '$' and '#'. Trailing blanks (a CHAR column's
// padding) are dropped from the name.
QString tableSuffix(const QString& customerCode);
// Whether tableSuffix takes the code.
bool fitsTableName(const QString& customerCode);

} // namespace ledora
