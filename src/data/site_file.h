#pragma once

#include <QString>
#include <QStringList>

namespace ledora {

// An embedded site (server "sqlite:NAME...") must be an SQLite database with the site's tables. An
// empty or foreign file would otherwise be taken (and written to) and stop the first job with the
// driver's bare "no such table". Both steps throw ledora::Error naming the file; servers reached
// over the network are left to the server.
// Before the connection opens: the file is there and not empty.
void checkSiteFileIsThere(const QString& server);
// Before a session that writes opens: the file and its folder (where SQLite keeps its logs) may be
// written, so that a read-only site is told as such, before any job starts.
void checkSiteFileWritable(const QString& server);
// Once it is open and before anything is written: the tables that siteTablesStatement() lists (or
// the driver's failure to list them, when not empty) hold the site's tables.
QString siteTablesStatement();
void checkSiteTables(const QString& server, const QStringList& tables, const QString& failure);

} // namespace ledora
