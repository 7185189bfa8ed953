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

} // namespace ledora
