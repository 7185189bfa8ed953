#pragma once

#include <QString>

namespace ledora {

// Before a job on an embedded site (server "sqlite:NAME..."): the file must be an SQLite database
// with the site's tables. An empty or foreign file would otherwise stop the job at its first
// statement with the driver's bare "no such table". Throws ledora::Error naming the file. Servers
// reached over the network are left to the server.
void checkSiteFile(const QString& server);

} // namespace ledora
