#include "ui/error_box.h"

#include "core/error.h"

#include <QFileInfo>
#include <QMessageBox>

namespace ledora {

namespace {
ErrorBox::Presenter& presenter()
{
    static ErrorBox::Presenter p;
    return p;
}
} // namespace

QString ErrorBox::caption()
{
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return file.section(QLatin1Char('.'), 0, 0);
}

void ErrorBox::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void ErrorBox::show(const QString& message)
{
    const QString text = withFullStop(message);
    if (presenter()) {
        presenter()(caption(), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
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
    ErrorBox::guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ledora
