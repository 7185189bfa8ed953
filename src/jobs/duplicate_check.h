#pragma once

#include "jobs/job_route.h"
#include "jobs/job_run.h"
#include "jobs/unit_runner.h"

#include <QString>
#include <memory>
#include <vector>

namespace ledora {

class StopRequest;

class TDataModule2;
class EventLog;
class ResultGrid;
class ProgressSink;
class CheckEntry;
class ChangeJournal;

// Finds record numbers used by more than one price row, reports each affected row with its
// deliveries and, with repair on, gives its customer-item pair a new number and the highest price.
class DuplicateCheck : public JobRun {
public:
    struct Summary {
        int groups = 0;       // duplicate groups seen
        int priceRows = 0;    // price rows treated
        int repairs = 0;      // UPDATEs executed
        int entries = 0;      // log entries written
        bool stopped = false; // ended early on the operator's stop request
        int onePairGroups = 0;  // groups of one customer-item pair, left as they are
    };

    DuplicateCheck(TDataModule2& data, EventLog& log, ResultGrid& grid, ProgressSink& progress,
                   bool repair);
    ~DuplicateCheck();
    void run();
    const Summary& summary() const { return summary_; }
    // What a report-only run's closing entries and rows carry where a repair's name the fix.
    static QString reportOnlyMark();
    void setRoute(JobRoute route) { route_ = route; }
    // How many groups the set-based route takes together at most.
    void setBatchSize(int groups) { batchSize_ = groups > 0 ? groups : 1; }

    struct Group {
        QString rno_data;
        QString cnt_data;
    };
    // What the job knows of one price row; every text starts empty for each row.
    struct PriceRow {
        QString ocode_temp, gcode_temp, cost_temp, vat_temp;
        QString deliveryTable;
        QString oname, name_t, tsize_t, company, finddata;
        QString dday, many, onecost, vat;
        QString pairText;  // the customer and item lines, once made
        QString deliveryTitle, deliveryCell;  // a delivery's entry title and first cell, once made
    };
    struct Delivery {
        QString dday, many, onecost, vat;
    };

private:
    friend class CheckBatch;

    int countGroups();
    static QString undoneEntry(const Group& group, const QString& why);
    void treatGroup(const Group& group);
    void treatPriceRows(const Group& group);
    void treatPriceRow(const Group& group, PriceRow& row, bool onePair);
    void readMasterData(PriceRow& row);
    void reportDeliveries(const Group& group, PriceRow& row);
    // The entries and grid rows of a price row, in their order: the count, each delivery, the closing.
    void reportCount(const Group& group, const PriceRow& row);
    void reportDelivery(const Group& group, PriceRow& row, const Delivery& delivery);
    void reportClosing(const Group& group, const PriceRow& row, bool onePair);
    // Rows of one customer-item pair share a number by design: renumbering them repairs nothing.
    static bool isOnePair(const std::vector<PriceRow>& rows);
    void repairPair(const PriceRow& row);
    void writeRow(const QString& first, const PriceRow& row);
    // The customer and item lines that every entry of a price row carries.
    static CheckEntry& pairLines(CheckEntry& entry, const PriceRow& row);
    // The count and the repair entries: the title, then the price row as registered.
    static QString priceRowEntry(const QString& title, const PriceRow& row);
    void save(const QString& entry);

    ResultGrid& grid_;
    bool repair_;
    JobRoute route_ = JobRoute::Statements;
    int batchSize_ = 32;
    Summary summary_;
};

} // namespace ledora
