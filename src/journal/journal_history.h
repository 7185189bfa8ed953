#pragma once

#include "journal/change_journal.h"

#include <QString>
#include <QStringList>
#include <set>
#include <vector>

namespace ledora {

// The journals of one site found in a folder, oldest run first: what each run changed, which of its
// units later undos took back, and what runs after it touched. Files that are no journal of this
// program, or journals of other sites, are not part of it.
class JournalHistory {
public:
    // server: the server as the operator wrote it; site: the connection's site identity.
    JournalHistory(const QString& folder, const QString& server, const QString& site);
    // Journals already read, of any sites, oldest run first.
    explicit JournalHistory(std::vector<JournalFile> journals) : journals_(std::move(journals)) {}

    // A journal belongs to the connected site: the same site where the journal names one (journals
    // of older versions name only the server, which must then be the same).
    static bool sameSite(const JournalHeader& journal, const QString& server, const QString& site);
    // The server as the operator wrote it, password masked (older journals kept the whole address,
    // with the port and SID the connect handler adds).
    static QString serverOf(const JournalHeader& journal);

    const std::vector<JournalFile>& journals() const { return journals_; }

    // Units of the journal that committed undo units took back, less those that an undo of such an
    // undo brought back again.
    std::set<int> undoneUnits(const QString& fileName) const;
    // Whether a run after the journal changed a row with the record number or the customer-item pair
    // of the row.
    bool touchedAfter(const QString& fileName, const JournalRow& row) const;
    // The units of the journal whose commit is marked.
    static std::set<int> committedUnits(const JournalFile& journal);
    // Committed units of the journal that are not taken back.
    int unitsLeft(const JournalFile& journal) const;
    // The newest run (no undo) with committed units left, or null.
    const JournalFile* lastUndoable() const;

private:
    int indexOf(const QString& fileName) const;

    std::vector<JournalFile> journals_;
};

} // namespace ledora
