/*
 * Shows an error's message with the full-stop rule, through the replaceable presenter or else the
 * error box of MessageBoxes. guard and Application::notify send any std::exception thrown in a
 * handler or in event delivery to it.
 */
#include "ui/error_box.h"

#include "core/error.h"
#include "ui/message_boxes.h"

namespace ledora {

namespace {
ErrorBox::Presenter& presenter()
{
    static ErrorBox::Presenter p;
    return p;
}
} // namespace

void ErrorBox::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void ErrorBox::show(const QString& message)
{
    const QString text = withFullStop(message);
    if (presenter()) {
        presenter()(MessageBoxes::programCaption(), text);
        return;
    }
    MessageBoxes().error(text);
}

void ErrorBox::guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        show(messageOf(e));
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // An event whose delivery threw counts as not handled, because handled keeps its false.
    ErrorBox::guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ledora
