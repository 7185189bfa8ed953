#pragma once

#include <QString>
#include <stdexcept>

namespace ledora {

// Every failure the operator may see travels as this exception; its message is shown as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// The operator's text of any exception.
inline QString messageOf(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

// The text an error box or stderr shows: a full stop is added when the last character's code is
// above that of "." (so after a letter or digit, not after "." or a blank).
inline QString withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

} // namespace ledora
