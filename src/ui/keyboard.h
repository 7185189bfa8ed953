#pragma once

#include <QObject>

class QAction;

namespace ledora {

// Return and Enter press the focused push button, as Space does; Qt leaves them to default
// buttons of dialogs only.
class ReturnPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// An edit field claims keys such as Ctrl+E (end of line) before any shortcut; on the watched
// fields the action's own shortcut wins.
class ShortcutWinsOverEdit : public QObject {
public:
    ShortcutWinsOverEdit(QAction* action, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* action_;
};

} // namespace ledora
