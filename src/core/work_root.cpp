/*
 * Picks the work root: an override set at run time comes first, then the fixed Windows path, or
 * elsewhere the environment variable and then the home folder. workRootHint follows the same order
 * to word its advice.
 */
#include "core/work_root.h"

#include <QDir>

namespace ledora {

namespace {
QString& overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

void setWorkRootOverride(const QString& dir)
{
    overrideDir() = dir;
}

QString workRoot()
{
    // An empty override means none was set, so passing an empty string clears it.
    if (!overrideDir().isEmpty())
        return QDir::cleanPath(overrideDir());
#ifdef Q_OS_WIN
    return QStringLiteral("C:/work");
#else
    const QString env = qEnvironmentVariable("LEDORA_WORK_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/work");
#endif
}

QString workRootHint()
{
    if (!overrideDir().isEmpty())
        return QStringLiteral("--work-root에 있는 폴더를 지정하십시오");
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\work 폴더를 만드십시오");
#else
    if (!qEnvironmentVariable("LEDORA_WORK_ROOT").isEmpty())
        return QStringLiteral("폴더를 만들거나 환경 변수 LEDORA_WORK_ROOT에 있는 폴더를 지정하십시오");
    return QStringLiteral("폴더를 만들거나 환경 변수 LEDORA_WORK_ROOT에 작업 폴더를 지정하십시오");
#endif
}

} // namespace ledora
