/*
 * Reads the job route from LEDORA_ROUTE after trimming blanks. Unset or empty gives the statement
 * route.
 */
#include "jobs/job_route.h"

#include "core/error.h"

#include <QtGlobal>

namespace ledora {

JobRoute jobRouteFromEnvironment()
{
    const QString value = qEnvironmentVariable("LEDORA_ROUTE").trimmed();
    // Comparison is exact after trimming, so "Set-Based" throws.
    if (value.isEmpty() || value == QLatin1String("statement"))
        return JobRoute::Statements;
    if (value == QLatin1String("set-based"))
        return JobRoute::SetBased;
    throw Error(QStringLiteral("환경 변수 LEDORA_ROUTE의 값 '%1'을 알 수 없습니다: statement 또는 set-based만 됩니다")
                    .arg(value));
}

} // namespace ledora
