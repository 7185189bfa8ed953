/*
 * Checks the window's undo action end to end on a demo site. The action must exist and stay
 * disabled until Button2 is clicked. Button3 then adds rows to the ledora table, and triggering
 * undo shows a question whose answer decides whether those rows are removed. Rows are compared by
 * reading the database file directly.
 */
#include "data/data_module.h"
#include "data/demo_site.h"
#include "site_db.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

using ledora::TForm1;

namespace {

// The context menu names the newest journal and what its undo will do; only a yes takes the run back.
TEST(WindowUndo, TheLastRunGoesBackAfterTheOperatorSaysYes)
{
    ledora::test::TempWorkRoot root;
    QStringList boxes;
    ledora::ErrorBox::setPresenter([&](const QString&, const QString& t) { boxes << t; });
    const QString site = root.path() + "/demo-site.db";
    ledora::createDemoSite(site, ledora::DemoSiteOptions{});
    root.writeSettings("sqlite:demo-site.db/");
    // Ordering by every column makes two readings of the same rows compare equal as lists.
    const auto ledoraRows = [&] {
        return ledora::test::rowsOnFile(site, "select * from ledora order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    };

    TForm1 form;
    ledora::TDataModule2 data;
    DataModule2 = &data;
    // The guard clears the global DataModule2 and the presenter even when an ASSERT returns early.
    const auto reset = qScopeGuard([] {
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    });
    form.show();
    EXPECT_TRUE(form.actions().contains(form.undoAction));
    EXPECT_EQ(form.undoAction->text(), "마지막 작업 되돌리기");
    EXPECT_FALSE(form.undoAction->isEnabled());
    form.Button2->click();
    EXPECT_TRUE(form.undoAction->isEnabled());

    const QStringList before = ledoraRows();
    form.Button3->click();
    const QStringList after = ledoraRows();
    ASSERT_GT(after.size(), before.size());

    QStringList shown;
    bool answer = false;
    // A question gets the current answer; a box that is not a question is acknowledged with true.
    form.undoBoxHook = [&](const QString& text, bool question) {
        shown << text;
        return question ? answer : true;
    };
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("_register.journal")) << shown[0].toStdString();
    // If Button3 added 5 rows, the question must name 5 as the rows to delete.
    EXPECT_TRUE(shown[0].contains(QString("삭제할 행: %1건").arg(after.size() - before.size()))) << shown[0].toStdString();
    EXPECT_EQ(ledoraRows(), after);

    answer = true;
    shown.clear();
    form.undoAction->trigger();
    // On yes two boxes appear, the question and then the report, and the table returns to its rows
    // from before.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].contains(QString("삭제한 행: %1건").arg(after.size() - before.size()))) << shown[1].toStdString();
    EXPECT_EQ(ledoraRows(), before);
    EXPECT_EQ(form.Gauge1->progress(), form.Gauge1->maxValue());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace
