/*
 * Swallows user input meant for one window by filtering every event of the application for as long
 * as the block lives. isInput picks out mouse, key, wheel, shortcut, context-menu, touch, tablet,
 * drag and input-method events. inWindow then decides whether the receiver is the window's own
 * QWindow or an object whose nearest widget belongs to that window.
 */
#include "ui/input_block.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace ledora {

namespace {
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
} // namespace

InputBlock::InputBlock(QWidget* window) : window_(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputBlock::~InputBlock()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputBlock::inWindow(QObject* object) const
{
    // Once the guarded widget is destroyed the QPointer reads null and nothing more is blocked.
    if (!window_)
        return false;
    if (auto* window = qobject_cast<QWindow*>(object))
        return window == window_->windowHandle();
    // A shortcut goes to its action, which belongs to a widget.
    for (; object; object = object->parent()) {
        // The first widget on the parent chain decides; an object with no widget above it is let
        // through.
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->window() == window_;
    }
    return false;
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event)
{
    // True drops the event before its receiver sees it; paint, resize and window-manager events
    // never match isInput and pass.
    return isInput(event->type()) && inWindow(watched);
}

} // namespace ledora
