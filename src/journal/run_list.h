#pragma once

#include "journal/journal_history.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ledora {

// A run as the history shows it: one journal file of the folder.
struct RunEntry {
    int number = 0; // the journal's place among the folder's journals, oldest first, from 1
    QString path;
    const JournalFile* journal = nullptr; // null when the file is no readable journal
    QString unreadable; // then why
    int units = 0; // committed units
    int unitsUndone = 0; // of those, taken back by later undos
    int rows = 0; // rows the committed units changed

    QString fileName() const;
    bool undoable() const { return journal && unitsUndone < units; }
};

// The runs whose journals lie in a folder, oldest first, with what later undos took back of each.
class RunList {
public:
    explicit RunList(const QString& folder);
    RunList(const RunList&) = delete;
    RunList& operator=(const RunList&) = delete;

    const std::vector<RunEntry>& runs() const { return runs_; }
    const JournalHistory& history() const { return *history_; }
    const RunEntry* byNumber(int number) const;
    const RunEntry* byFileName(const QString& fileName) const;

private:
    std::vector<RunEntry> runs_;
    std::unique_ptr<JournalHistory> history_;
};

// Removes the journals of the list whose runs started before `before` (of those `which` takes, when
// given): only regular files that read as journals of this program, never a link or anything else
// named like one. Returns the paths removed; throws ledora::Error naming the first file that could
// not be removed (those before it are gone).
QStringList pruneJournals(const RunList& runs, const QDateTime& before,
                          const std::function<bool(const RunEntry&)>& which = {});

} // namespace ledora
