#include "app/demo_fill.h"

#include "core/error.h"

namespace ledora {

void fillDemoSite(const QString& host, const DemoSiteOptions&)
{
    throw Error(QStringLiteral("아직 없습니다: ") + host);
}

} // namespace ledora
