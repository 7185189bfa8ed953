#pragma once

#include "data/statement.h"

#include "jobs/job_run.h"
#include "jobs/unit_runner.h"
#include "journal/change_journal.h"
#include "journal/journal_history.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace ledora {

class TDataModule2;
class EventLog;
class ProgressSink;
class StopRequest;

// Takes a run back from its journal, newest change first: each row the run changed goes back as it
// was, each row it inserted goes, each row it deleted comes back, but only where ledora still holds
// exactly what the run left. A row changed since is left alone and reported. Each unit of the run is
// taken back as one unit, journaled in turn so that the undo can be undone.
//
// With apply off, it only reads: a listing of what the undo would do, each record counted as done for
// the ones after it, with nothing changed, locked, logged or journaled.
class UndoRun : public JobRun {
public:
    struct Summary {
        int records = 0;     // complete records
        int restored = 0;    // changed rows put back as they were
        int deleted = 0;     // inserted rows removed
        int reinserted = 0;  // deleted rows put back
        int conflicts = 0;   // rows that no longer hold what the run left, left as they are
        int unreadable = 0;  // lines cut short or damaged: nothing of them is done
        int rolledBack = 0;  // records of units in doubt that indeed changed nothing
        int unconfirmed = 0;  // records of units in doubt (no commit mark) left: their rows are not
                              // all as the unit left them, or a later run changed them
        int alreadyUndone = 0;  // records of units an earlier undo of this run took back
        int entries = 0;     // log entries written
        bool stopped = false;  // ended early on the operator's stop request

        int left() const { return conflicts + unreadable + unconfirmed; }
    };

    UndoRun(TDataModule2& data, EventLog& log, ProgressSink& progress, QString journalPath, bool apply);
    ~UndoRun();
    void run();

    const Summary& summary() const { return summary_; }
    const JournalHeader& journalHeader() const { return header_; }
    // One text per record and per unreadable line, as the log has them (or would have them).
    const QStringList& listing() const { return listing_; }

private:
    void checkSite(const JournalFile& journal);
    void undoUnit(const std::vector<JournalRecord>& records, std::size_t first, std::size_t end,
                  const JournalHistory& history);
    // A unit whose commit is not marked: taken back only when every row is as it left them and no
    // later run touched them; false when it is left (and reported).
    bool unitInDoubtMayGo(const std::vector<JournalRecord>& records, std::size_t first, std::size_t end,
                          const JournalHistory& history);
    void undoRecord(const JournalRecord& record);
    void restore(const JournalRecord& record);
    void remove(const JournalRecord& record);
    void reinsert(const JournalRecord& record);
    int count(const Statement& condition);
    void change(const std::vector<Statement>& statement);
    void moved(const JournalRow* from, const JournalRow* to);
    // A record whose row is not as the run left it: a conflict, unless its unit never committed.
    void notFound(const JournalRecord& record, const QString& why);
    void note(const QString& entry);

    QString journalPath_;
    bool apply_;
    JournalHeader header_;
    Summary summary_;
    QStringList listing_;
    QHash<QString, int> listed_;  // listing only: rows per condition the records listed so far gained or lost
};

} // namespace ledora
