#pragma once

#include "jobs/unit_runner.h"

#include <QString>
#include <memory>

namespace ledora {

class TDataModule2;
class EventLog;
class ProgressSink;
class StopRequest;
class ChangeJournal;

// What every job shares: the data module, the log, the progress, its units of work, the journal of
// its changes beside the log, and the operator's stop request looked at between units.
class JobRun {
public:
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    // Looked at after each unit of work; a raised request ends the run there, cleanly.
    void setStopRequest(const StopRequest* stop) { stop_ = stop; }
    // The journal of the last run's changes beside the log; empty when the run changed nothing.
    QString journalFile() const;

protected:
    JobRun(TDataModule2& data, EventLog& log, ProgressSink& progress);
    ~JobRun();

    // A new journal for the run's changes (job: check, register, undo), or none.
    void startJournal(const QString& job, const QString& undoes = {});
    void noJournal();
    // True when the operator asked the run to stop; then stopped is set as well.
    bool stopRequested(bool& stopped) const;

    TDataModule2& data_;
    EventLog& log_;
    ProgressSink& progress_;
    UnitRunner units_;
    std::unique_ptr<ChangeJournal> journal_;

private:
    const StopRequest* stop_ = nullptr;
};

} // namespace ledora
