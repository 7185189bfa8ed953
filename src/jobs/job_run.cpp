/*
 * The base shared by the jobs: it holds the data module, log, progress and unit runner, and starts
 * or drops the run's journal, which the runner writes to.
 */
#include "jobs/job_run.h"

#include "core/stop_request.h"
#include "data/data_module.h"
#include "jobs/journal_rows.h"
#include "journal/change_journal.h"

namespace ledora {

JobRun::JobRun(TDataModule2& data, EventLog& log, ProgressSink& progress)
    : data_(data), log_(log), progress_(progress), units_(data.UniConnection1, log)
{
}

JobRun::~JobRun() = default;

QString JobRun::journalFile() const
{
    return journal_ ? journal_->fileName() : QString();
}

void JobRun::startJournal(const QString& job, const QString& undoes)
{
    // The journal goes in the log's folder. Replacing journal_ ends any journal of an earlier run.
    journal_ = std::make_unique<ChangeJournal>(ChangeJournal::folderOf(log_),
                                               runHeader(data_.UniConnection1, job, undoes));
    units_.setJournal(journal_.get());
}

void JobRun::noJournal()
{
    journal_.reset();
    // The runner is cleared as well, so it keeps no pointer to the freed journal.
    units_.setJournal(nullptr);
}

bool JobRun::stopRequested(bool& stopped) const
{
    // stopped is sticky: once set, it stays true even if the request is later withdrawn.
    if (stop_ && stop_->stopRequested())
        stopped = true;
    return stopped;
}

} // namespace ledora
