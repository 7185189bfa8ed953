#include "core/work_root.h"
#include "data/data_module.h"
#include "demo/demo_site.h"
#include "site_db.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ledora::TForm1;

namespace {

// The operator's road on the demo site: the settings name it, connect, run the jobs.
class WindowJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ledora::ErrorBox::setPresenter([this](const QString&, const QString& t) { boxes << t; });
        ledora::createDemoSite(site, ledora::DemoSiteOptions{});
        root.writeSettings("sqlite:demo-site.db/");
        DataModule2 = &data;
        form.show();
    }
    void TearDown() override
    {
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    }
    void connect()
    {
        form.Button2->click();
        ASSERT_EQ(form.Panel1->text(), "서버연결성공");
    }
    QStringList ledoraRows() const
    {
        return ledora::test::rowsOnFile(site, "select * from ledora order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    }

    ledora::test::TempWorkRoot root;
    const QString site = root.path() + "/demo-site.db";
    QStringList boxes;
    TForm1 form;
    ledora::TDataModule2 data;
};

TEST_F(WindowJobs, BothJobsRunOnTheDemoSiteAndTheGaugeReachesItsEnd)
{
    connect();

    form.Button1->click();
    EXPECT_GT(form.Gauge1->maxValue(), 0);
    EXPECT_EQ(form.Gauge1->progress(), form.Gauge1->maxValue());
    EXPECT_EQ(form.Gauge1->text(), "100%");
    EXPECT_GT(form.grid().RowCount(), 2);
    EXPECT_EQ(form.grid().Cells(0, 0), "구분");

    const int gridRows = form.grid().RowCount();
    form.Button3->click();
    EXPECT_GT(form.Gauge1->maxValue(), 0);
    EXPECT_EQ(form.Gauge1->progress(), form.Gauge1->maxValue());
    EXPECT_EQ(form.grid().RowCount(), gridRows);  // the registration leaves the grid alone

    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(form.log().currentFileName()));
}

// The context menu names the newest journal and what its undo will do; only a yes takes the run back.
TEST_F(WindowJobs, TheLastRunGoesBackAfterTheOperatorSaysYes)
{
    EXPECT_TRUE(form.actions().contains(form.undoAction));
    EXPECT_EQ(form.undoAction->text(), "마지막 작업 되돌리기");
    EXPECT_FALSE(form.undoAction->isEnabled());
    connect();
    EXPECT_TRUE(form.undoAction->isEnabled());

    const QStringList before = ledoraRows();
    form.Button3->click();
    const QStringList after = ledoraRows();
    ASSERT_GT(after.size(), before.size());
    const qsizetype registered = after.size() - before.size();

    QStringList shown;
    bool answer = false;
    form.undoBoxHook = [&](const QString& text, bool question) {
        shown << text;
        return question ? answer : true;
    };
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("_register.journal")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QString("삭제할 행: %1건").arg(registered))) << shown[0].toStdString();
    EXPECT_EQ(ledoraRows(), after);

    answer = true;
    shown.clear();
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].contains(QString("삭제한 행: %1건").arg(registered))) << shown[1].toStdString();
    EXPECT_EQ(ledoraRows(), before);
    EXPECT_EQ(form.Gauge1->progress(), form.Gauge1->maxValue());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// Undo again after an undo: the run taken back is not offered twice; the run before it is, and then
// nothing is left. The question names the server.
TEST_F(WindowJobs, ASecondUndoOffersTheRunBeforeThenNothing)
{
    connect();
    const QStringList before = ledoraRows();
    form.Button1->click();
    const QStringList checked = ledoraRows();
    ASSERT_NE(checked, before);
    form.Button3->click();
    ASSERT_NE(ledoraRows(), checked);

    QStringList shown;
    form.undoBoxHook = [&](const QString& text, bool) {
        shown << text;
        return true;
    };
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains("_register.journal")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("서버: sqlite:demo-site.db")) << shown[0].toStdString();
    EXPECT_EQ(ledoraRows(), checked);

    shown.clear();
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains("_check.journal")) << shown[0].toStdString();
    EXPECT_EQ(ledoraRows(), before);

    shown.clear();
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("서버 sqlite:demo-site.db")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("되돌릴 작업이 없습니다")) << shown[0].toStdString();
    EXPECT_EQ(ledoraRows(), before);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// A run on a copy of the site under another name is no run of this site: its journal, though the
// newest, is not offered here.
TEST_F(WindowJobs, UndoOffersOnlyRunsOfTheConnectedSite)
{
    ASSERT_TRUE(QFile::copy(site, root.path() + "/clone.db"));
    form.LabeledEdit1->setText("sqlite:clone.db");
    form.Button2->click();
    ASSERT_EQ(form.Panel1->text(), "서버연결성공");
    form.Button3->click();
    const QStringList before = ledoraRows();

    form.LabeledEdit1->setText("sqlite:demo-site.db");
    connect();
    QStringList shown;
    form.undoBoxHook = [&](const QString& text, bool) {
        shown << text;
        return true;
    };
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("되돌릴 작업이 없습니다")) << shown[0].toStdString();
    EXPECT_EQ(ledoraRows(), before);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// An undo stopped after its first unit is offered to be finished, and finishing it takes back the
// rest only.
TEST_F(WindowJobs, AStoppedUndoIsOfferedToBeFinished)
{
    connect();
    const QStringList before = ledoraRows();
    form.Button3->click();
    ASSERT_NE(ledoraRows(), before);

    QStringList shown;
    bool stopping = false;
    const int hook = data.UniConnection1.addTraceHook([&](const QString& text, ledora::TraceKind kind) {
        if (stopping && kind == ledora::TraceKind::Unit && text.startsWith("COMMIT"))
            form.stopRequest().requestStop();
    });
    // The dry run goes to its end; the undo itself stops after its first unit.
    form.undoBoxHook = [&](const QString& text, bool question) {
        shown << text;
        stopping = question;
        return true;
    };
    form.undoAction->trigger();
    data.UniConnection1.removeTraceHook(hook);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith("요청대로 되돌리기를 멈췄습니다.")) << shown[1].toStdString();
    const QStringList partly = ledoraRows();
    ASSERT_NE(partly, before);

    shown.clear();
    form.undoAction->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("멈춘 되돌리기를 마저 끝냅니다.")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("_register.journal")) << shown[0].toStdString();
    EXPECT_FALSE(shown[1].contains("그대로 둔 행")) << shown[1].toStdString();
    EXPECT_EQ(ledoraRows(), before);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace
