#include "jobs/highest_price.h"

#include "data/uni_query.h"

namespace ledora {

HighestPrice selectHighestPrice(UniQuery& deliveries)
{
    HighestPrice best;
    deliveries.Open();
    while (!deliveries.Eof()) {
        const double temp_cost = deliveries.FieldByName(QStringLiteral("onecost")).AsFloat();
        const double temp_vat = deliveries.FieldByName(QStringLiteral("vat")).AsFloat();
        // Strictly greater: among equal prices the earliest record supplies the tax.
        if (temp_cost > best.cost) {
            best.cost = temp_cost;
            best.vat = temp_vat;
        }
        deliveries.Next();
    }
    return best;
}

} // namespace ledora
