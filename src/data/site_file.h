#pragma once

#include <QString>

namespace ledora {

// Before connecting to an embedded site (server "sqlite:NAME..."): the file must be an SQLite
// database with the site's tables. An empty or foreign file would otherwise be taken (and written
// to) and stop the first job with the driver's bare "no such table". Throws ledora::Error naming
// the file. Servers reached over the network are left to the server.
void checkSiteFile(const QString& server);

} // namespace ledora
