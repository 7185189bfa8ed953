/*
 * Reads whole ledora rows for the change journal, builds before-and-after records for an update,
 * and fills a run's journal header from the connection.
 */
#include "jobs/journal_rows.h"

#include "core/error.h"
#include "data/result_set.h"
#include "data/uni_connection.h"

namespace ledora {

std::vector<JournalRow> readLedoraRows(UniConnection& connection, const Statement& condition)
{
    ResultSet rows;
    // Traced as a journal read labelled "journal", apart from the job's own statements.
    connection.run(QStringLiteral("select * from ") + Statement::table(Act::Read, QStringLiteral("ledora"))
                       + QStringLiteral("\n") + condition,
                   QStringLiteral("journal"), &rows, TraceKind::Journal);
    std::vector<JournalRow> result;
    result.reserve(rows.rowCount());
    const int columns = static_cast<int>(rows.columns().size());
    // Each row is copied column by column and turned into a JournalRow together with the column
    // names.
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        std::vector<QVariant> values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column)
            values.push_back(rows.value(row, column));
        result.push_back(JournalRow::fromDatabase(rows.columns(), values));
    }
    return result;
}

std::vector<JournalRecord> changedRecords(const std::vector<JournalRow>& before, const JournalRow& now,
                                          const QStringList& assigned)
{
    std::vector<JournalRecord> records;
    for (const JournalRow& old : before) {
        // Each record copies the old row and overwrites only the assigned columns from now. With
        // assigned rno and cost, a row with rno 17 and cost 1000 becomes rno 905 and cost 1200,
        // and its other columns stay the same.
        JournalRow changed = old;
        for (const QString& column : assigned) {
            const qsizetype i = changed.columns.indexOf(column);
            // A column missing from ledora stops the job before any record is added.
            if (i < 0)
                throw Error(QStringLiteral("ledora에 열 %1이 없어 작업 기록을 남길 수 없습니다").arg(column));
            changed.values[i] = now.value(column);
        }
        records.push_back(JournalRecord{old, changed});
    }
    return records;
}

JournalHeader runHeader(UniConnection& connection, const QString& job, const QString& undoes)
{
    JournalHeader header;
    header.job = job;
    header.server = connection.serverShown();
    // The header records when the journal was started, in local time.
    header.started = QDateTime::currentDateTime();
    header.undoes = undoes;
    header.site = connection.siteIdentity();
    return header;
}

} // namespace ledora
