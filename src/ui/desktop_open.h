#pragma once

#include <QString>
#include <chrono>

namespace ledora {

// Opens a file in the desktop's application for its type. True only when an application took it:
// off Linux what the desktop services report; on Linux xdg-open's verdict, waited for up to `grace`
// with the window answering. An opener still running then has an application in front of the
// operator, and is left to it.
bool openWithDesktop(const QString& path, std::chrono::milliseconds grace = std::chrono::seconds(5));

} // namespace ledora
