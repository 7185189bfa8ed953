#pragma once

#include <QString>
#include <optional>

namespace ledora {

// A text that the spreadsheet application takes as a number when it is put into a cell of the
// general format, and the number format it gives the cell on the way.
struct NumberEntry {
    double value = 0;
    QString numberFormat;  // empty: the cell keeps the general format
};

// Reads a text as the spreadsheet application does on entry (decimal point ".", thousands ","):
// blanks around it, a sign or parentheses for a negative, digits with an optional fraction, groups
// of three digits after a thousands separator, an exponent, a trailing per cent sign. Leading
// zeros go ("0012" is 12), and digits beyond the 15th significant one count as 0.
// Everything else stays text, also what the application would take as a date, time, currency,
// truth value, fraction or formula.
std::optional<NumberEntry> readAsNumber(const QString& text);

} // namespace ledora
