#pragma once

#include "jobs/first_met_codes.h"
#include "jobs/job_route.h"
#include "jobs/job_run.h"
#include "jobs/registration_rows.h"
#include "jobs/unit_runner.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ledora {

class StopRequest;

class TDataModule2;
class EventLog;
class ProgressSink;
class ChangeJournal;

// Puts back the price rows of delivered item codes that have none for their customer.
class PriceRegistration : public JobRun {
public:
    struct Summary {
        int customers = 0;    // customers treated
        int codes = 0;        // distinct item codes taken
        int registered = 0;   // INSERTs executed
        int entries = 0;      // log entries written
        bool stopped = false; // ended early on the operator's stop request
    };
    using Today = std::function<QDate()>;

    PriceRegistration(TDataModule2& data, EventLog& log, ProgressSink& progress);
    ~PriceRegistration();
    void run();
    const Summary& summary() const { return summary_; }

    // The day written into ADDITEMDAY; the local date unless replaced.
    void setToday(Today today) { today_ = std::move(today); }
    void setRoute(JobRoute route) { route_ = route; }
    // How many customers the set-based route takes together at most.
    void setBatchSize(int customers) { batchSize_ = customers > 0 ? customers : 1; }

private:
    using Customer = RegistrationCustomer;

    void treatCustomer(const Customer& customer);
    void registerMissingCodes(const Customer& customer, UnitRunner::Opener& unit);
    bool isRegistered(const Customer& customer, const QString& code_temp);
    void registerCode(const Customer& customer, const QString& code_temp);
    ItemTexts readItemTexts(const QString& code_temp);
    // The customers from `first` that the set-based route takes in one batch.
    std::size_t batchEnd(const std::vector<Customer>& customers, std::size_t first) const;

    Today today_ = &QDate::currentDate;
    JobRoute route_ = JobRoute::Statements;
    int batchSize_ = 64;
    FirstMetCodes gcode_array_;
    Summary summary_;
};

} // namespace ledora
