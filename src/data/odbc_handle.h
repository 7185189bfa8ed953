#pragma once

#include <sql.h>

class QSqlDriver;

namespace ledora {

// The ODBC connection handle that Qt's ODBC driver holds; null for any other driver.
SQLHDBC odbcHandle(const QSqlDriver& driver);

} // namespace ledora
