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

} // namespace ledora
