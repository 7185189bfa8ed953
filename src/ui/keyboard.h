#pragma once

#include <QObject>
#include <QSet>

class QAbstractButton;
class QAction;

namespace ledora {

// Return and Enter press the focused push button, as Space does; Qt leaves them to default
// buttons of dialogs only. A button whose focus came back with its window (a box closed, likely by a
// press of Return) takes no Return, Enter or Space until the operator moves to it or clicks it: a key
// pressed twice to close a box never starts the job again. A held key presses once.
class ReturnPressesButton : public QObject {
public:
    explicit ReturnPressesButton(QObject* parent);
    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class BoxWatch;
    BoxWatch* boxes_;
    bool boxShown_ = false;  // a box opened since a watched button last got the focus
    QSet<QObject*> cameBack_;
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
