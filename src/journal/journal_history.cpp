/*
 * Gathers the readable journals of one site from a folder, keeping the folder's oldest-first
 * order, and answers questions across them. Undo journals name the file they take back, and their
 * undid map ties each of their committed units to the unit it undid. undoneUnits follows such
 * chains, so an undo of an undo gives units back. unitsLeft and lastUndoable build on
 * committedUnits and undoneUnits, while touchedAfter compares the rows of later journals by two
 * keys.
 */
#include "journal/journal_history.h"

#include "core/connection_text.h"

namespace ledora {

namespace {

// A key by record number. It is empty when the row's rno is NULL, and touchedAfter then compares
// by pair only.
QString numberKey(const JournalRow& row)
{
    const QVariant rno = row.value(QStringLiteral("rno"));
    return rno.isValid() ? QStringLiteral("rno:") + rno.toString() : QString();
}

QString pairKey(const JournalRow& row)
{
    // The separator keeps ocode and code apart, so "ab"+"c" and "a"+"bc" give different keys
    // unless a value holds the separator itself.
    return QStringLiteral("pair:") + row.value(QStringLiteral("ocode")).toString() + QChar(0x1f)
        + row.value(QStringLiteral("code")).toString();
}

} // namespace

JournalHistory::JournalHistory(const QString& folder, const QString& server, const QString& site)
{
    for (const QString& path : journalsIn(folder)) {
        try {
            JournalFile journal = readJournal(path);
            // Only journals of the connected site are kept, in the order journalsIn gave.
            if (sameSite(journal.header, server, site))
                journals_.push_back(std::move(journal));
        } catch (const std::exception&) {
            // No journal of this program (or an empty file a failed first write left): it holds no
            // run of any site.
        }
    }
}

bool JournalHistory::sameSite(const JournalHeader& journal, const QString& server, const QString& site)
{
    // A journal that names a site is compared by site alone. Otherwise both servers are compared
    // with their passwords masked.
    if (!journal.site.isEmpty())
        return journal.site == site;
    return serverOf(journal) == maskedPasswords(server);
}

QString JournalHistory::serverOf(const JournalHeader& journal)
{
    QString server = maskedPasswords(journal.server);
    // Example: a header server "db:1521:orcl" becomes "db"; any other ending is left as it is.
    if (server.endsWith(QLatin1String(":1521:orcl")))
        server.chop(10);
    return server;
}

int JournalHistory::indexOf(const QString& fileName) const
{
    for (std::size_t i = 0; i < journals_.size(); ++i)
        if (journals_[i].fileName() == fileName)
            return static_cast<int>(i);
    return -1;
}

std::set<int> JournalHistory::undoneUnits(const QString& fileName) const
{
    std::set<int> units;
    for (const JournalFile& undo : journals_) {
        if (undo.header.job != QLatin1String("undo") || undo.header.undoes != fileName)
            continue;
        // Units of this undo that a later undo took back again: the units they had undone count as
        // restored. Example: undid {1→3, 2→5}, with the undo's own unit 2 undone, leaves {3}.
        const std::set<int> redone = undoneUnits(undo.fileName());
        for (const auto& [unit, undid] : undo.undid)
            if (redone.count(unit) == 0)
                units.insert(undid);
    }
    return units;
}

bool JournalHistory::touchedAfter(const QString& fileName, const JournalRow& row) const
{
    const QString number = numberKey(row);
    const QString pair = pairKey(row);
    // When the file is not in the history, indexOf gives -1 and the scan covers every journal.
    const int from = indexOf(fileName);
    for (std::size_t i = static_cast<std::size_t>(from + 1); i < journals_.size(); ++i) {
        for (const JournalRecord& record : journals_[i].records) {
            // Both sides are checked, so an insert, a delete or an update of a matching row all
            // count.
            for (const std::optional<JournalRow>* other : {&record.before, &record.after}) {
                if (!*other)
                    continue;
                if (pairKey(**other) == pair || (!number.isEmpty() && numberKey(**other) == number))
                    return true;
            }
        }
    }
    return false;
}

std::set<int> JournalHistory::committedUnits(const JournalFile& journal)
{
    std::set<int> units;
    for (const JournalRecord& record : journal.records)
        if (record.committed)
            units.insert(record.unit);
    return units;
}

int JournalHistory::unitsLeft(const JournalFile& journal) const
{
    const std::set<int> undone = undoneUnits(journal.fileName());
    int left = 0;
    // Each committed unit is counted once, since committedUnits returns a set.
    for (const int unit : committedUnits(journal))
        left += undone.count(unit) == 0 ? 1 : 0;
    return left;
}

const JournalFile* JournalHistory::lastUndoable() const
{
    // The scan runs newest first and never offers an undo journal. The pointer stays valid only
    // while journals_ is unchanged.
    for (auto it = journals_.rbegin(); it != journals_.rend(); ++it)
        if (it->header.job != QLatin1String("undo") && unitsLeft(*it) > 0)
            return &*it;
    return nullptr;
}

} // namespace ledora
