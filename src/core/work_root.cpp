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

} // namespace ledora
