#pragma once

#include "data/statement.h"
#include "journal/change_journal.h"

#include <QString>
#include <vector>

namespace ledora {

class UniConnection;

// Every column of the ledora rows that condition ("where ...") selects, for the journal. Traced as a
// journal read, so the job's own statements stay as they are.
std::vector<JournalRow> readLedoraRows(UniConnection& connection, const Statement& condition);

// The records of a renumbering: each row as it was, and as it became with the assigned columns'
// values as the database holds them after the change (from `now`). Throws when ledora lacks a column.
std::vector<JournalRecord> changedRecords(const std::vector<JournalRow>& before, const JournalRow& now,
                                          const QStringList& assigned);

// The header of a run's journal: the job, the server as connected and the site it reaches.
JournalHeader runHeader(UniConnection& connection, const QString& job, const QString& undoes = {});

} // namespace ledora
