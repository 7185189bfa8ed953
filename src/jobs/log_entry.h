#pragma once

#include <QString>

namespace ledora {

// A multi-line entry of the duplicate check: CR before the title and before every further line,
// CR CR LF at the end (the log adds its own CR LF behind it).
class CheckEntry {
public:
    explicit CheckEntry(const QString& title)
    {
        text_.reserve(320);  // an entry has a dozen lines; growing it line by line costs more
        text_ += QLatin1Char('\r');
        text_ += title;
    }

    CheckEntry& line(const QString& label, const QString& value)
    {
        // Appended piece by piece: a sum would build two strings on the way.
        text_ += QLatin1Char('\r');
        text_ += label;
        text_ += value;
        return *this;
    }

    QString text() const { return text_ + QStringLiteral("\r\r\n"); }

private:
    QString text_;
};

} // namespace ledora
