#pragma once

#include <QString>
#include <QStringList>

namespace ledora {

// Before connecting to an embedded site (server "sqlite:NAME..."): the file must be an SQLite
// database with the site's tables. An empty or foreign file would otherwise be taken (and written
// to) and stop the first job with the driver's bare "no such table". Throws ledora::Error naming
// the file. Servers reached over the network are left to the server.
void checkSiteFile(const QString& server);

// The same in two steps for a connection of the caller's own: before it opens, the file is there
// and not empty; once it is open and before anything is written, the tables that
// siteTablesStatement() lists (or the driver's failure to list them) hold the site's tables.
void checkSiteFileIsThere(const QString& server);
QString siteTablesStatement();
void checkSiteTables(const QString& server, const QStringList& tables, const QString& failure);

} // namespace ledora
