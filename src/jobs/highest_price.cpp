#include "jobs/highest_price.h"

#include "core/error.h"
#include "data/uni_query.h"

#include <cmath>

namespace ledora {

namespace {

double readPrice(const UniQuery& deliveries, const QString& column, const QString& deliveryTable,
                 const QString& code)
{
    const UniField field = deliveries.FieldByName(column);
    QString why;
    try {
        const double value = field.AsFloat();
        if (std::isfinite(value))
            return value;
        why = QStringLiteral("유한한 수가 아닙니다");
    } catch (const Error&) {
        why = QStringLiteral("숫자가 아닙니다");
    }
    throw Error(QStringLiteral("납품 테이블 %1의 품목 %2 (납품 rno %3): %4 값 '%5'은 가격으로 쓸 수 없습니다 (%6)")
                    .arg(deliveryTable, code, deliveries.FieldByName(QStringLiteral("rno")).AsString(), column,
                         field.AsString(), why));
}

} // namespace

void HighestPrice::take(const UniQuery& deliveries, const QString& deliveryTable, const QString& code)
{
    const double temp_cost = readPrice(deliveries, QStringLiteral("onecost"), deliveryTable, code);
    const double temp_vat = readPrice(deliveries, QStringLiteral("vat"), deliveryTable, code);
    // Strictly greater: among equal prices the earliest record supplies the tax.
    if (temp_cost > cost) {
        cost = temp_cost;
        vat = temp_vat;
    }
}

HighestPrice selectHighestPrice(UniQuery& deliveries, const QString& deliveryTable, const QString& code)
{
    HighestPrice best;
    for (deliveries.Open(); !deliveries.Eof(); deliveries.Next())
        best.take(deliveries, deliveryTable, code);
    return best;
}

} // namespace ledora
