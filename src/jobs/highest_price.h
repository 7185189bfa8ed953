#pragma once

#include <QString>

namespace ledora {

class UniQuery;
class UniField;

// The highest delivered unit price above 0 and the tax of the first record (in the query's order)
// that carries it. Both stay 0 when no record is priced above 0.
struct HighestPrice {
    double cost = 0;
    double vat = 0;

    bool found() const { return cost > 0; }

    // Weighs the query's current delivery record (records come in ascending delivery rno).
    void take(const UniQuery& deliveries, const QString& deliveryTable, const QString& code);
    // The same for a record read earlier: its unit price, its tax and its rno as text.
    void take(const UniField& onecost, const UniField& tax, const QString& rno, const QString& deliveryTable,
              const QString& code);
};

// Opens the query, whose statement selects delivery records of one item from one delivery table,
// and steps through all of it. A unit price or tax that is no finite number stops the job with a
// message naming the table, the item code and the delivery's rno: it must never reach ledora.
HighestPrice selectHighestPrice(UniQuery& deliveries, const QString& deliveryTable, const QString& code);

} // namespace ledora
