#include "ui/keyboard.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>

namespace ledora {

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!returnKey || (key->modifiers() & ~Qt::KeypadModifier) || !button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

ShortcutWinsOverEdit::ShortcutWinsOverEdit(QAction* action, QObject* parent) : QObject(parent), action_(action)
{
}

bool ShortcutWinsOverEdit::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !action_->isEnabled())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (QKeySequence(key->keyCombination()) != action_->shortcut())
        return false;
    // Left unclaimed, the key goes to the shortcut map, which triggers the action.
    event->ignore();
    return true;
}

} // namespace ledora
