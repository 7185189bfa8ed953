#include "ui/startup.h"

#include "core/console_operator.h"
#include "core/exit_status.h"
#include "data/data_module.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/qt_korean.h"

namespace ledora {

namespace {

// Without any of these Qt finds no window system and aborts the program.
bool displayGiven()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
#else
    return true;
#endif
}

} // namespace

int runWindow(int argc, char** argv)
{
    if (!displayGiven()) {
        ConsoleOperator().error(QStringLiteral("창을 열려면 디스플레이가 필요합니다(DISPLAY, WAYLAND_DISPLAY가 "
                                               "없음). 작업은 디스플레이 없이 명령으로 실행됩니다: "
                                               "ledora_autosave check, ledora_autosave register "
                                               "(ledora_autosave --help)"));
        return kExitUsage;
    }
    Application app(argc, argv);
    // Wayland finds the menu entry, and its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("ledora_autosave"));
    const QtKorean korean;
    TForm1 form;
    TDataModule2 data;
    DataModule2 = &data;
    form.show();
    const int status = app.exec();
    DataModule2 = nullptr;
    return form.closedOnStop() ? kExitStopped : status;
}

} // namespace ledora
