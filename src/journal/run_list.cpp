/*
 * Lists every journal file of a folder as a numbered run, readable or not. It builds one
 * JournalHistory from all readable journals, of any site, to count what later undos took back of
 * each run. pruneJournals walks such a list and removes the journal files of old runs.
 */
#include "journal/run_list.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <set>

namespace ledora {

QString RunEntry::fileName() const
{
    return QFileInfo(path).fileName();
}

RunList::RunList(const QString& folder)
{
    std::vector<JournalFile> journals;
    // Parallel to runs_: an unreadable file gets an empty entry, so the indexes of both vectors
    // line up.
    std::vector<std::optional<std::size_t>> read; // per file: its index in journals
    for (const QString& path : journalsIn(folder)) {
        RunEntry& entry = runs_.emplace_back();
        // Right after emplace_back the size is the run's 1-based number.
        entry.number = static_cast<int>(runs_.size());
        entry.path = path;
        try {
            journals.push_back(readJournal(path));
            read.emplace_back(journals.size() - 1);
        } catch (const Error& error) {
            // Listed all the same, with the reason: the numbers of the runs after it stay as they were.
            entry.unreadable = error.message();
            read.emplace_back();
        }
    }
    // Pointers are taken from the history's own vector after the move, so they live as long as
    // this list.
    history_ = std::make_unique<JournalHistory>(std::move(journals));
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!read[i])
            continue;
        RunEntry& entry = runs_[i];
        entry.journal = &history_->journals()[*read[i]];
        for (const JournalRecord& record : entry.journal->records)
            entry.rows += record.committed ? 1 : 0;
        entry.units = static_cast<int>(JournalHistory::committedUnits(*entry.journal).size());
        // unitsLeft counts committed units not taken back, so the difference is the number undone;
        // undoable() compares the two.
        entry.unitsUndone = entry.units - history_->unitsLeft(*entry.journal);
    }
}

const RunEntry* RunList::byNumber(int number) const
{
    // Numbers start at 1: number 1 is runs_[0].
    if (number < 1 || number > static_cast<int>(runs_.size()))
        return nullptr;
    return &runs_[static_cast<std::size_t>(number - 1)];
}

const RunEntry* RunList::byFileName(const QString& fileName) const
{
    for (const RunEntry& entry : runs_)
        if (entry.fileName() == fileName)
            return &entry;
    return nullptr;
}

QStringList pruneJournals(const RunList& runs, const QDateTime& before,
                          const std::function<bool(const RunEntry&)>& which)
{
    QStringList removed;
    for (const RunEntry& entry : runs.runs()) {
        // Skipped: runs that `which` rejects, unreadable files, journals without a valid start,
        // and runs started at or after `before`.
        if ((which && !which(entry)) || !entry.journal || !entry.journal->header.started.isValid()
            || entry.journal->header.started >= before)
            continue;
        // Read as a journal through a link, the link's target is someone else's file to keep.
        const QFileInfo info(entry.path);
        if (info.isSymLink() || !info.isFile())
            continue;
        QFile file(entry.path);
        // The first failure throws. Files removed before it stay removed and are not returned.
        if (!file.remove())
            throw Error(QStringLiteral("작업 기록 파일을 지우지 못했습니다: %1 (%2)")
                            .arg(QDir::toNativeSeparators(entry.path), file.errorString()));
        removed << entry.path;
    }
    return removed;
}

} // namespace ledora
