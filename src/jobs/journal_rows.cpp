#include "jobs/journal_rows.h"

#include "data/uni_connection.h"

namespace ledora {

std::vector<JournalRow> readLedoraRows(UniConnection& connection, const QString& condition)
{
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    connection.run(QStringLiteral("select * from ledora\n") + condition, QStringLiteral("journal"), &columns, &rows,
                   TraceKind::Journal);
    std::vector<JournalRow> result;
    result.reserve(rows.size());
    for (const std::vector<QVariant>& row : rows)
        result.push_back(JournalRow::fromDatabase(columns, row));
    return result;
}

} // namespace ledora
