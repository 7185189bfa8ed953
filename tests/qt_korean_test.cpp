#include "ui/qt_korean.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool hasHangul(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

// The texts Qt itself puts on the window: the context menus of the server field and the note, the
// buttons of the error box and of the question asked on closing during a job.
TEST(QtKorean, StandardTextsOfTheWindowAreKorean)
{
    const ledora::QtKorean korean;
    ASSERT_TRUE(korean.loaded()) << ledora::QtKorean::fileName().toStdString();

    QLineEdit field;
    QPlainTextEdit note;
    const std::unique_ptr<QMenu> fieldMenu(field.createStandardContextMenu());
    const std::unique_ptr<QMenu> noteMenu(note.createStandardContextMenu());
    for (const QMenu* menu : {fieldMenu.get(), noteMenu.get()}) {
        int texts = 0;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            ++texts;
            EXPECT_TRUE(hasHangul(action->text())) << action->text().toStdString();
        }
        EXPECT_GE(texts, 6);
    }

    QMessageBox box(QMessageBox::Question, "x", "y", QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
    for (const auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No})
        EXPECT_TRUE(hasHangul(box.button(button)->text())) << box.button(button)->text().toStdString();
}

} // namespace
