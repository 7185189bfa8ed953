#pragma once

// Windows' ODBC headers build on the types of windows.h and do not include it themselves.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <sql.h>

class QSqlDriver;

namespace ledora {

// The ODBC connection handle that Qt's ODBC driver holds; null for any other driver.
SQLHDBC odbcHandle(const QSqlDriver& driver);

} // namespace ledora
