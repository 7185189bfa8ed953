/*
 * Two key filters for the main window. ReturnPressesButton clicks a focused, enabled button on a
 * plain Return or Enter. Its BoxWatch flags every top-level dialog shown anywhere in the
 * application, so a button whose focus returns with its window after such a box swallows Return,
 * Enter and Space until it takes focus another way or is clicked. ShortcutWinsOverEdit turns down
 * an edit field's claim on the action's own key combination.
 */
#include "ui/keyboard.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>

namespace ledora {

// Sees every box (a dialog window) that opens, whoever opens it: the error box, the job's result, a
// question.
class ReturnPressesButton::BoxWatch : public QObject {
public:
    // shown_ refers to the owner's boxShown_, so a dialog shown anywhere sets the flag that the
    // button filter reads.
    explicit BoxWatch(bool& shown, QObject* parent) : QObject(parent), shown_(shown)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BoxWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow())
                shown_ = true;
        }
        // Never consumes the event: this filter only observes.
        return false;
    }

private:
    bool& shown_;
};

ReturnPressesButton::ReturnPressesButton(QObject* parent) : QObject(parent), boxes_(new BoxWatch(boxShown_, this))
{
}

void ReturnPressesButton::watch(QAbstractButton* button)
{
    button->installEventFilter(this);
}

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Window activation after a box marks the button; focus gained for any other reason, such as
    // Tab, clears the mark. With activation and no box, the mark stays as it was. Either way the
    // box flag is then spent.
    case QEvent::FocusIn:
        // Back with the window after a box: the key that closed the box may come again.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason && boxShown_)
            cameBack_.insert(watched);
        else if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            cameBack_.remove(watched);
        boxShown_ = false;
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::Destroy:
        // A click or the button's destruction clears the mark, which also keeps a destroyed object
        // out of the set.
        cameBack_.remove(watched);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!returnKey && key->key() != Qt::Key_Space)
        return false;
    // A marked button eats press and release of all three keys, so Space cannot click it through
    // Qt either.
    if (cameBack_.contains(watched))
        return true;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Only a plain Return or Enter press on an enabled button is clicked here; Space and releases
    // of unmarked buttons go on to Qt. KeypadModifier is masked out, so Enter on the keypad counts
    // as plain.
    if (event->type() != QEvent::KeyPress || !returnKey || (key->modifiers() & ~Qt::KeypadModifier) || !button ||
        !button->isEnabled())
        return false;
    // An auto-repeated press is still eaten, so a held key clicks once.
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

ShortcutWinsOverEdit::ShortcutWinsOverEdit(QAction* action, QObject* parent) : QObject(parent), action_(action)
{
}

bool ShortcutWinsOverEdit::eventFilter(QObject*, QEvent* event)
{
    // A disabled action leaves the key to the edit field.
    if (event->type() != QEvent::ShortcutOverride || !action_->isEnabled())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only the exact combination of the action's shortcut is taken; any other key stays with the
    // field.
    if (QKeySequence(key->keyCombination()) != action_->shortcut())
        return false;
    // Left unclaimed, the key goes to the shortcut map, which triggers the action.
    event->ignore();
    // True keeps the override event from the field, so the field cannot accept it and claim the
    // key.
    return true;
}

} // namespace ledora
