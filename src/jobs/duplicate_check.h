#pragma once

#include <QString>

namespace ledora {

class TDataModule2;
class EventLog;
class ResultGrid;
class ProgressSink;

// Finds record numbers used by more than one price row, reports each affected row with its
// deliveries and, with repair on, gives its customer-item pair a new number and the highest price.
class DuplicateCheck {
public:
    struct Summary {
        int groups = 0;       // duplicate groups seen
        int priceRows = 0;    // price rows treated
        int repairs = 0;      // UPDATEs executed
        int entries = 0;      // log entries written
    };

    DuplicateCheck(TDataModule2& data, EventLog& log, ResultGrid& grid, ProgressSink& progress,
                   bool repair);
    void run();
    const Summary& summary() const { return summary_; }

private:
    TDataModule2& data_;
    EventLog& log_;
    ResultGrid& grid_;
    ProgressSink& progress_;
    bool repair_;
    Summary summary_;
};

} // namespace ledora
