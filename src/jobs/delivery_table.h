#pragma once

#include "core/error.h"
#include "data/uni_connection.h"
#include "data/uni_query.h"

namespace ledora {

// Opens the first statement on a customer's delivery table; when the server refuses it (most often:
// the customer has no such table), the message names the customer and the table.
inline void openDeliveryTable(UniQuery& query, const QString& ocode, const QString& oname, const QString& table)
{
    try {
        query.Open();
    } catch (const ConnectionLost&) {
        throw;  // the table is not to blame
    } catch (const Error& e) {
        throw Error(QStringLiteral("거래선 %1 (%2)의 납품 테이블 %3을 읽을 수 없습니다: %4")
                        .arg(ocode, oname, table, e.message()));
    }
}

} // namespace ledora
