#pragma once

#include "data/statement.h"
#include "data/uni_query.h"

#include <vector>

namespace ledora {

// Gives the query a new statement, one added line per entry; the new text closes the old result.
inline void setStatement(UniQuery& query, const std::vector<Statement>& lines)
{
    query.SQL.Clear();
    for (const Statement& line : lines)
        query.SQL.Add(line);
}

// The table a statement reads, inserts into, updates or deletes from, named in its text.
inline Statement readFrom(const QString& table)
{
    return Statement::table(Act::Read, table);
}
inline Statement insertInto(const QString& table)
{
    return Statement::table(Act::Insert, table);
}
inline Statement updated(const QString& table)
{
    return Statement::table(Act::Update, table);
}
inline Statement deleteFrom(const QString& table)
{
    return Statement::table(Act::Delete, table);
}

// "where a = 'x' and b = 'y'": the condition on a customer-item pair, in either column order.
inline Statement pairCondition(const QString& firstColumn, const QString& first, const QString& secondColumn,
                               const QString& second)
{
    return QStringLiteral("where ") + firstColumn + QStringLiteral(" = ") + compared(first)
        + (QStringLiteral(" and ") + secondColumn + QStringLiteral(" = ")) + compared(second);
}

// A column of the current row as text.
inline QString text(const UniQuery& query, const char* column)
{
    return query.FieldText(QLatin1StringView(column));
}

} // namespace ledora
