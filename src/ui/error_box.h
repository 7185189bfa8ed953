#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace ledora {

// The box for an error that escaped a handler: the message with the full-stop rule, as an error of
// MessageBoxes over the whole program. Tests replace the presenter to see what would be shown.
class ErrorBox {
public:
    using Presenter = std::function<void(const QString& caption, const QString& text)>;

    static void show(const QString& message);
    static void setPresenter(Presenter presenter);

    // Runs a handler; whatever escapes it goes to the box.
    static void guard(const std::function<void()>& handler);
};

// Last resort for errors that escape an event handler by any other road.
class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace ledora
