#pragma once

#include <QString>

namespace ledora {

// Text that may hold an ODBC connection string (a server address, a journal header, a driver's
// message) with the value of every PWD or PASSWORD attribute shown as ***. A braced value
// ("PWD={se;cret}", "}}" standing for "}") is masked whole; a bare one up to its ';'.
QString maskedPasswords(const QString& text);

} // namespace ledora
