#pragma once

namespace ledora {

class TDataModule2;
class EventLog;
class ProgressSink;

// Puts back the price rows of delivered item codes that have none for their customer.
class PriceRegistration {
public:
    struct Summary {
        int customers = 0;    // customers treated
        int codes = 0;        // distinct item codes taken
        int registered = 0;   // INSERTs executed
        int entries = 0;      // log entries written
    };

    PriceRegistration(TDataModule2& data, EventLog& log, ProgressSink& progress);
    void run();
    const Summary& summary() const { return summary_; }

private:
    TDataModule2& data_;
    EventLog& log_;
    ProgressSink& progress_;
    Summary summary_;
};

} // namespace ledora
