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
        titleEnd_ = text_.size();
    }

    CheckEntry& line(const QString& label, const QString& value)
    {
        // Appended piece by piece: a sum would build two strings on the way.
        text_ += QLatin1Char('\r');
        text_ += label;
        text_ += value;
        return *this;
    }

    // Lines as another entry's body() gave them.
    CheckEntry& lines(const QString& body)
    {
        text_ += body;
        return *this;
    }

    QString text() const { return text_ + QStringLiteral("\r\r\n"); }
    // The lines after the title, without the end.
    QString body() const { return text_.mid(titleEnd_); }

private:
    QString text_;
    qsizetype titleEnd_ = 0;
};

} // namespace ledora
