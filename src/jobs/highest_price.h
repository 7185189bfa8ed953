#pragma once

namespace ledora {

class UniQuery;

// The highest delivered unit price above 0 and the tax of the first record (in the query's order)
// that carries it. Both stay 0 when no record is priced above 0.
struct HighestPrice {
    double cost = 0;
    double vat = 0;

    bool found() const { return cost > 0; }
};

// Opens the query, whose statement selects delivery records with onecost and vat, and steps
// through all of it.
HighestPrice selectHighestPrice(UniQuery& deliveries);

} // namespace ledora
