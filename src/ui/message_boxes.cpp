/*
 * Shows the operator's errors, notices and yes/no questions as message boxes. error, tell and ask
 * each pass an icon, their buttons and a default button to one helper, which builds the box, runs
 * it modally and returns the button pressed.
 */
#include "ui/message_boxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace ledora {

namespace {

int boxAnswer(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& caption,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault)
{
    QMessageBox box(icon, caption.isEmpty() ? MessageBoxes::programCaption() : caption, text, buttons, parent);
    if (byDefault != QMessageBox::NoButton)
        box.setDefaultButton(byDefault);
    // Without a parent window the box blocks every window of the program rather than one.
    if (!parent)
        box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

QString MessageBoxes::programCaption()
{
    // For a program file named ledora_autosave.bin this gives ledora_autosave; with several dots
    // only the part before the first one is kept.
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return file.section(QLatin1Char('.'), 0, 0);
}

void MessageBoxes::error(const QString& text, const QString& caption)
{
    boxAnswer(parent_, QMessageBox::Critical, text, caption, QMessageBox::Ok, QMessageBox::NoButton);
}

void MessageBoxes::tell(const QString& text, const QString& caption)
{
    boxAnswer(parent_, QMessageBox::Information, text, caption, QMessageBox::Ok, QMessageBox::NoButton);
}

bool MessageBoxes::ask(const QString& question, const QString& caption)
{
    // No is the default button, so pressing Return without choosing answers no.
    return boxAnswer(parent_, QMessageBox::Question, question, caption, QMessageBox::Yes | QMessageBox::No,
                     QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace ledora
