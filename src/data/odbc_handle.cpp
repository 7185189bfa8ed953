#include "data/odbc_handle.h"

#include <QSqlDriver>
#include <QVariant>

namespace ledora {

SQLHDBC odbcHandle(const QSqlDriver& driver)
{
    // QODBC hands its handle out as a plain pointer; other drivers name their own handle types.
    const QVariant handle = driver.handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void*>())
        return SQL_NULL_HDBC;
    return *static_cast<void* const*>(handle.constData());
}

} // namespace ledora
