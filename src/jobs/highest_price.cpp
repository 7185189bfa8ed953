/*
 * Picks the highest delivered unit price and its tax from delivery records. A unit price or tax
 * that is not a finite number becomes an error naming the table, the item and the delivery. Both
 * take overloads feed weigh, which reads each field through readPrice; selectHighestPrice steps an
 * opened query through take.
 */
#include "jobs/highest_price.h"

#include "core/error.h"
#include "data/uni_query.h"

#include <cmath>

namespace ledora {

namespace {

// rno() gives the delivery's rno as text, read only for the message.
template <typename Rno>
double readPrice(const UniField& field, const QString& column, const Rno& rno, const QString& deliveryTable,
                 const QString& code)
{
    QString why;
    try {
        // An Error from AsFloat means the text is no number. A NaN or infinity passes AsFloat and
        // is caught by isfinite instead.
        const double value = field.AsFloat();
        if (std::isfinite(value))
            return value;
        why = QStringLiteral("유한한 수가 아닙니다");
    } catch (const Error&) {
        why = QStringLiteral("숫자가 아닙니다");
    }
    throw Error(QStringLiteral("납품 테이블 %1의 품목 %2 (납품 rno %3): %4 값 '%5'은 가격으로 쓸 수 없습니다 (%6)")
                    .arg(deliveryTable, code, rno(), column,
                         field.AsString(), why));
}

// best.cost starts at 0, so prices at or below 0 never win. Deliveries priced 0, 1200, 1200 and
// 900 give 1200 with the tax of the first 1200 record.
template <typename Rno>
void weigh(HighestPrice& best, const UniField& onecost, const UniField& vat, const Rno& rno,
           const QString& deliveryTable, const QString& code)
{
    const double temp_cost = readPrice(onecost, QStringLiteral("onecost"), rno, deliveryTable, code);
    const double temp_vat = readPrice(vat, QStringLiteral("vat"), rno, deliveryTable, code);
    // Strictly greater: among equal prices the earliest record supplies the tax.
    if (temp_cost > best.cost) {
        best.cost = temp_cost;
        best.vat = temp_vat;
    }
}

} // namespace

void HighestPrice::take(const UniQuery& deliveries, const QString& deliveryTable, const QString& code)
{
    // The rno is read through a lambda, so the field is touched only when an error message is
    // built.
    weigh(*this, deliveries.FieldByName(QStringLiteral("onecost")), deliveries.FieldByName(QStringLiteral("vat")),
          [&] { return deliveries.FieldByName(QStringLiteral("rno")).AsString(); }, deliveryTable, code);
}

void HighestPrice::take(const UniField& onecost, const UniField& tax, const QString& rno, const QString& deliveryTable,
                        const QString& code)
{
    weigh(*this, onecost, tax, [&] { return rno; }, deliveryTable, code);
}

HighestPrice selectHighestPrice(UniQuery& deliveries, const QString& deliveryTable, const QString& code)
{
    HighestPrice best;
    for (deliveries.Open(); !deliveries.Eof(); deliveries.Next())
        best.take(deliveries, deliveryTable, code);
    return best;
}

} // namespace ledora
