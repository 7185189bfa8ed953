#include "jobs/unit_runner.h"

#include "core/error.h"
#include "data/unit_of_work.h"
#include "journal/change_journal.h"
#include "report/event_log.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace ledora {

void UnitRunner::Opener::open()
{
    if (unit_)
        return;
    slot_->emplace(runner_.connection_);
    unit_ = &**slot_;
    if (runner_.journal_) {
        runner_.journal_->beginUnit();
        ChangeJournal* journal = runner_.journal_;
        unit_->beforeCommit([journal] { journal->writeUnit(); });
    }
}

void UnitRunner::run(const std::function<void()>& work, const UndoneEntry& undoneEntry,
                     std::initializer_list<int*> committedCounts)
{
    runOpening(
        [&](Opener& unit) {
            unit.open();
            work();
        },
        undoneEntry, committedCounts);
}

void UnitRunner::runOpening(const Work& work, const UndoneEntry& undoneEntry, std::initializer_list<int*> committedCounts)
{
    runBatch(work, UndoneEntries([&](const QString& why) { return QStringList{undoneEntry(why)}; }), committedCounts);
}

void UnitRunner::runBatch(const Work& work, const UndoneEntries& undoneEntries,
                            std::initializer_list<int*> committedCounts)
{
    std::vector<int> counts;
    for (const int* count : committedCounts)
        counts.push_back(*count);
    std::optional<UnitOfWork> unit;
    Opener opener(*this);
    opener.slot_ = &unit;
    try {
        work(opener);
        if (!unit)
            return;
        unit->commit();
    } catch (const std::exception& failure) {
        // Nothing was begun when the lock itself was refused, or before the first change: there is
        // nothing to undo or report.
        if (!unit)
            throw;
        unit->rollback();
        std::size_t i = 0;
        for (int* count : committedCounts)
            *count = counts[i++];
        const QString why = messageOf(failure);
        // Both are tried, so one failing keeps neither the log nor the journal from its record.
        QStringList unrecorded;
        if (journal_) {
            try {
                journal_->unitRolledBack();
            } catch (const std::exception& journalFailure) {
                unrecorded << QStringLiteral("되돌린 작업 단위를 작업 기록에 표시하지 못했습니다: %1")
                                  .arg(messageOf(journalFailure));
            }
        }
        try {
            for (const QString& entry : undoneEntries(why)) {
                event_data = entry;
                log_.save(event_data);
            }
        } catch (const std::exception& logFailure) {
            unrecorded << QStringLiteral("되돌린 내용을 로그에 남기지 못했습니다: %1").arg(messageOf(logFailure));
        }
        if (!unrecorded.isEmpty())
            throw Error(why + QStringLiteral(" (") + unrecorded.join(QStringLiteral("; ")) + QLatin1Char(')'));
        throw;
    }
    // Outside the rollback's reach: the unit is in the database whatever becomes of its mark. A mark
    // that cannot be written stops the job; undo then weighs the unit as one in doubt.
    if (journal_)
        journal_->unitCommitted();
}

} // namespace ledora
