#include "ui/desktop_open.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace ledora {

bool openWithDesktop(const QString& path, std::chrono::milliseconds grace)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt's own call reports only that xdg-open started, also when it then finds no application.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // No parent: a viewer that xdg-open keeps in the foreground must outlive this call and the
    // program, which a parent's end would take down with it.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    QEventLoop loop;
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(grace, &loop, &QEventLoop::quit);
    loop.exec();
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return opened;
#else
    Q_UNUSED(grace);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

} // namespace ledora
