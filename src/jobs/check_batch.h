#pragma once

#include "jobs/duplicate_check.h"
#include "jobs/highest_price.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace ledora {

// The set-based route of the duplicate check for a batch of groups: one read gives the price rows
// of all of them, one the customers' names, one the items' texts, one the deliveries of every
// customer-item pair; with repair, one unit under the lock reads the rows again, draws the numbers in
// one statement and renumbers every pair in one update. The log, the grid, the journal and ledora
// come out as the statement route leaves them.
class CheckBatch {
public:
    struct Outcome {
        std::size_t groups = 0;  // how many groups from the front the batch took
        bool done = false;  // false: they need the statement route, and nothing of them was changed or logged
    };

    explicit CheckBatch(DuplicateCheck& job) : job_(job) {}

    // Groups that share a customer-item pair with an earlier group of the batch are left for the
    // next batch, which reads them after this one's changes, as the statement route would.
    Outcome run(const std::vector<DuplicateCheck::Group>& groups);

private:
    using Group = DuplicateCheck::Group;
    using PriceRow = DuplicateCheck::PriceRow;
    // A delivery's price, tax and rno as read, for the highest price.
    struct Priced {
        QVariant onecost, vat, rno;
    };
    struct Pair {
        QString ocode, code, deliveryTable;
        std::vector<DuplicateCheck::Delivery> deliveries;
        std::vector<Priced> prices;  // in the same order
        HighestPrice best;
        bool repaired = false;
    };
    struct Treated {
        Group group;
        std::vector<PriceRow> rows;
        std::vector<std::size_t> pairOf;  // each row's pair
        bool onePair = false;
    };

    // The price rows of the groups, by group, in the order the statement route reads them.
    std::vector<std::vector<PriceRow>> readPriceRows(const std::vector<Group>& groups);
    // How many groups from the front go together; fills treated_ and pairs_.
    std::size_t take(const std::vector<Group>& groups, std::vector<std::vector<PriceRow>> rows);
    void readMasterData();
    void readDeliveries();
    // The highest price of each pair to repair, from its deliveries in the order of their rno.
    void chooseBestPrices();
    void repair(bool& logged);
    void report();

    DuplicateCheck& job_;
    std::vector<Treated> treated_;
    std::vector<Pair> pairs_;
};

} // namespace ledora
