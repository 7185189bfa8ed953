#pragma once

#include "jobs/price_registration.h"
#include "jobs/registration_rows.h"

#include <QString>
#include <vector>

namespace ledora {

class TDataModule2;
class EventLog;
class UnitRunner;
class ChangeJournal;

// The set-based route of the registration for a batch of customers: one read decides what each
// customer lacks, one reads the price history of those codes, one their item texts; then, in one
// unit under the lock, the decision is read again, the numbers are drawn in one statement and the
// rows inserted in one. The log, the journal and ledora come out as the statement route leaves them.
class RegistrationBatch {
public:
    RegistrationBatch(TDataModule2& data, EventLog& log, UnitRunner& units, ChangeJournal& journal,
                      PriceRegistration::Summary& summary, QString day);

    // True when the batch is done. False when something in it (a missing delivery table, a price
    // that is no number, another program registering meanwhile, a refused statement) calls for the
    // statement route, which gives such things their messages: then nothing of the batch was
    // changed or logged. A failure after the first entry was logged goes on to the caller.
    bool run(std::vector<RegistrationCustomer> customers);

private:
    struct Wanted {
        std::size_t customer;  // index in the batch
        std::vector<QString> codes;  // in the order first met
    };
    struct Registration {
        std::size_t customer;
        QString code;
        HighestPrice best;
        ItemTexts item;
    };

    // The codes each customer lacks; counts the codes taken into `taken`.
    std::vector<Wanted> decide(int* taken);
    // Throws when another program registered one of the wanted codes since they were read.
    void checkStillMissing(const std::vector<Wanted>& wanted);
    std::vector<Registration> readRegistrations(const std::vector<Wanted>& wanted);
    void write(std::vector<Registration>& registrations, bool& logged);

    TDataModule2& data_;
    EventLog& log_;
    UnitRunner& units_;
    ChangeJournal& journal_;
    PriceRegistration::Summary& summary_;
    QString day_;
    std::vector<RegistrationCustomer> customers_;
};

} // namespace ledora
