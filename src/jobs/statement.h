#pragma once

#include "data/sql_text.h"
#include "data/uni_query.h"

#include <QStringList>

namespace ledora {

// Gives the query a new statement, one added line per entry; the new text closes the old result.
inline void setStatement(UniQuery& query, const QStringList& lines)
{
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
}

// A value between single quotes; a quote inside it is doubled so it cannot end the literal.
inline QString quoted(const QString& value)
{
    return QLatin1Char('\'') + sqlText(value) + QLatin1Char('\'');
}

// "where a = 'x' and b = 'y'": the condition on a customer-item pair, in either column order.
inline QString pairCondition(const QString& firstColumn, const QString& first, const QString& secondColumn,
                             const QString& second)
{
    // Built in one string: the jobs form one for nearly every statement they send.
    QString out;
    out.reserve(24 + firstColumn.size() + first.size() + secondColumn.size() + second.size());
    out += QLatin1StringView("where ");
    out += firstColumn;
    out += QLatin1StringView(" = '");
    out += sqlText(first);
    out += QLatin1StringView("' and ");
    out += secondColumn;
    out += QLatin1StringView(" = '");
    out += sqlText(second);
    out += QLatin1Char('\'');
    return out;
}

// A column of the current row as text.
inline QString text(const UniQuery& query, const char* column)
{
    return query.FieldText(QLatin1StringView(column));
}

} // namespace ledora
