#include "core/error.h"
#include "data/data_module.h"
#include "job_site.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using ledora::TForm1;

namespace {

// The window connected to an empty site, shown and active, so that keys reach it as they would
// from the keyboard.
class WindowKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ledora::ErrorBox::setPresenter([this](const QString&, const QString& t) { boxes << t; });
        root.writeSettings("localhost/");
        DataModule2 = &data;
        form.resultBoxHook = [](ledora::ResultBox&) {};
        form.show();
        form.LabeledEdit1->setText("sqlite:" + site.dbFile());
        form.Button2->click();
        ASSERT_EQ(form.Panel1->text(), "서버연결성공");
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override
    {
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    }

    // Focus on w, then the keys; the widgets that had the focus after each.
    QList<QWidget*> walk(QWidget* w, Qt::Key key, int steps)
    {
        w->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> seen;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            seen << QApplication::focusWidget();
        }
        return seen;
    }

    ledora::test::TempWorkRoot root;
    ledora::jobtest::JobSite site;
    ledora::TDataModule2 data;
    TForm1 form;
    QStringList boxes;
};

TEST_F(WindowKeyboardTest, TabFollowsTheLayoutOrderOverTheVisibleControlsAndPassesTheNote)
{
    const QString note = form.Memo1->toPlainText();
    const QList<QWidget*> forward = {form.Button1, form.LabeledEdit1, form.Memo1, form.Button3, form.Button2};
    EXPECT_EQ(walk(form.Button2, Qt::Key_Tab, 5), forward);
    const QList<QWidget*> backward = {form.Button3, form.Memo1, form.LabeledEdit1, form.Button1, form.Button2};
    EXPECT_EQ(walk(form.Button2, Qt::Key_Backtab, 5), backward);
    EXPECT_EQ(form.Memo1->toPlainText(), note);  // no tab character typed into the note
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(WindowKeyboardTest, ReturnAndEnterPressTheFocusedButton)
{
    for (QPushButton* button : {form.Button2, form.Button1, form.Button3}) {
        for (const auto& [key, modifier] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                            std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            QSignalSpy clicked(button, &QPushButton::clicked);
            button->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(button, key, modifier);
            EXPECT_EQ(clicked.count(), 1) << button->text().toStdString() << " key " << key;
        }
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Whether a bare edit field takes the key for itself before any shortcut sees it.
bool editClaims(const QKeySequence& key)
{
    QLineEdit edit;
    QKeyEvent override(QEvent::ShortcutOverride, key[0].key(), key[0].keyboardModifiers());
    override.ignore();
    QApplication::sendEvent(&edit, &override);
    return override.isAccepted();
}

TEST_F(WindowKeyboardTest, ExportKeyWorksWhereverTheFocusIsAndLeavesTheFocusAsItWas)
{
    form.sdg_excel_upload_ini();  // titles: there is something to export
    int exports = 0;
    form.automationFactory = [&](const QString&) -> ledora::AutomationObjectPtr {
        ++exports;
        throw ledora::Error("class not registered");
    };
    form.messageBoxHook = [](const QString&, const QString&) {};
    const QString host = form.LabeledEdit1->text();
    const QString note = form.Memo1->toPlainText();

    // Ctrl+E is "end of line" for the edit fields where the keyboard scheme is X11's, not on every
    // platform; Ctrl+A ("select all") is claimed everywhere and shows the shortcut winning all the same.
    ASSERT_TRUE(editClaims(QKeySequence("Ctrl+A")));
    for (const QKeySequence& key : {QKeySequence("Ctrl+E"), QKeySequence("Ctrl+A")}) {
        form.exportAction->setShortcut(key);
        for (QWidget* w : QList<QWidget*>{form.LabeledEdit1, form.Memo1, form.Button2, form.Button1, form.Button3}) {
            const std::string where = key.toString().toStdString() + " in " + w->metaObject()->className();
            w->setFocus(Qt::OtherFocusReason);
            form.LabeledEdit1->setCursorPosition(3);
            const int before = exports;
            QTest::keyClick(w, key[0].key(), key[0].keyboardModifiers());
            EXPECT_EQ(exports, before + 1) << where;
            EXPECT_EQ(QApplication::focusWidget(), w) << where;
            EXPECT_FALSE(form.LabeledEdit1->hasSelectedText()) << where;
            EXPECT_EQ(form.LabeledEdit1->cursorPosition(), 3) << where;
        }
    }
    EXPECT_EQ(form.LabeledEdit1->text(), host);
    EXPECT_EQ(form.Memo1->toPlainText(), note);
    EXPECT_FALSE(form.Memo1->textCursor().hasSelection());
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace

namespace {

// Return closes the box after a job; Return pressed again (a habit, a bouncing key) lands on the job
// button the focus went back to, and must not start the job again. Moving to the button first does.
// Keys go to the window that has the focus, as the keyboard's do.
TEST_F(WindowKeyboardTest, ReturnTwiceOnTheBoxAfterAJobNeverStartsItAgain)
{
    const auto press = [](Qt::Key key) {
        ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
        QTest::keyClick(QGuiApplication::focusWindow(), key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    };
    form.resultBoxHook = nullptr;  // the real box, modal to the window
    QSignalSpy checks(form.Button1, &QPushButton::clicked);
    form.Button1->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Return);
    ASSERT_EQ(checks.count(), 1);
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));

    press(Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    if (!form.isActiveWindow())
        form.activateWindow();  // as a window manager does once the box is gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(QApplication::focusWidget(), form.Button1);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        press(key);
        EXPECT_EQ(checks.count(), 1) << "key " << key;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    // Moved to again, the button takes Return as ever.
    press(Qt::Key_Backtab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.Button1);
    press(Qt::Key_Return);
    EXPECT_EQ(checks.count(), 2);
    if (QApplication::activeModalWidget())
        QApplication::activeModalWidget()->close();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace
