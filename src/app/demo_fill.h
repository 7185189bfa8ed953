#pragma once

#include "demo/demo_site.h"

#include <QString>

namespace ledora {

// Fills the empty tables of a site reached as the server field reaches it with the demo site's data.
void fillDemoSite(const QString& host, const DemoSiteOptions& options);

} // namespace ledora
