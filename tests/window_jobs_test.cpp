#include "core/work_root.h"
#include "data/data_module.h"
#include "demo/demo_site.h"
#include "site_db.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/main_window.h"
#include "ui/result_box.h"
#include "ui/run_list_box.h"

#include "core/error.h"
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <memory>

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
        form.resultBoxHook = [this](ledora::ResultBox& box) {
            results << box.text();
            if (onResult)
                onResult(box);
        };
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
    QStringList results;  // the texts of the boxes after the jobs
    std::function<void(ledora::ResultBox& box)> onResult;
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

namespace {

// After each job a box of its own: the counts, the log's path, the log decoded for reading, the
// check's export and the undo of that very run.
TEST_F(WindowJobs, ABoxAfterEachJobGivesItsCountsLogExportAndUndo)
{
    connect();
    const QStringList before = ledoraRows();
    QString logText;
    bool hasExport = false;
    bool hasUndo = false;
    onResult = [&](ledora::ResultBox& box) {
        box.openLogButton->click();
        ASSERT_NE(box.viewer(), nullptr);
        logText = box.viewer()->text();
        box.viewer()->close();
        hasExport = box.exportButton != nullptr;
        hasUndo = box.undoButton != nullptr;
    };
    form.Button1->click();
    ASSERT_EQ(results.size(), 1);
    const QString log = QDir::toNativeSeparators(form.log().currentFileName());
    for (const QString& line : {QString("거래선 단가 자동 점검: 마쳤습니다."), QString("중복 번호: "),
                                QString("위치수정(새 번호): "), QString("로그 파일: ") + log, QString("_check.journal")})
        EXPECT_TRUE(results[0].contains(line)) << line.toStdString() << " in " << results[0].toStdString();
    // The log as a person reads it: Korean, one line per line of an entry.
    EXPECT_TRUE(logText.contains("-<중복 설정된 단가.. 위치수정>-")) << logText.left(300).toStdString();
    EXPECT_TRUE(logText.contains("\n거래선코드-->")) << logText.left(300).toStdString();
    EXPECT_FALSE(logText.contains('\r'));
    EXPECT_TRUE(hasExport);
    EXPECT_TRUE(hasUndo);

    // Export: the window's own, from the box.
    int exports = 0;
    form.automationFactory = [&](const QString&) -> ledora::AutomationObjectPtr {
        ++exports;
        throw ledora::Error("class not registered");
    };
    form.messageBoxHook = [](const QString&, const QString&) {};
    onResult = [](ledora::ResultBox& box) { box.exportButton->click(); };
    form.Button1->click();  // a second check repairs nothing: no journal, no undo
    EXPECT_EQ(exports, 1);
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[1].contains("작업 기록:")) << results[1].toStdString();

    // The registration's box: its own counts, no export; its undo takes back this run only.
    const QStringList checked = ledoraRows();
    QStringList asked;
    form.undoBoxHook = [&](const QString& text, bool) {
        asked << text;
        return true;
    };
    onResult = [&](ledora::ResultBox& box) {
        hasExport = box.exportButton != nullptr;
        ASSERT_NE(box.undoButton, nullptr);
        box.undoButton->click();
    };
    form.Button3->click();
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[2].contains("등록한 단가: ")) << results[2].toStdString();
    EXPECT_FALSE(hasExport);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith("이 작업을 되돌립니다.")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains("_register.journal")) << asked[0].toStdString();
    EXPECT_TRUE(ledoraRows() == checked);
    EXPECT_NE(checked, before);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// While a job runs and while the window connects: the hourglass, and buttons that look as they
// are, taking no input; afterwards all as it was.
TEST_F(WindowJobs, BusyCursorAndLockedButtonsWhileConnectingAndDuringAJob)
{
    struct Seen {
        bool busy = true;
        bool buttonsOff = true;
        int count = 0;
    };
    Seen connecting, running;
    Seen* seen = &connecting;
    data.UniConnection1.addTraceHook([&](const QString&, ledora::TraceKind) {
        const QCursor* cursor = QApplication::overrideCursor();
        seen->busy = seen->busy && cursor && cursor->shape() == Qt::WaitCursor;
        seen->buttonsOff = seen->buttonsOff && !form.Button1->isEnabled() && !form.Button3->isEnabled();
        ++seen->count;
    });
    connect();
    EXPECT_GT(connecting.count, 0);
    EXPECT_TRUE(connecting.busy);
    seen = &running;
    for (QPushButton* job : {form.Button1, form.Button3}) {
        job->click();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(form.Button1->isEnabled() && form.Button2->isEnabled() && form.Button3->isEnabled());
    }
    EXPECT_GT(running.count, 0);
    EXPECT_TRUE(running.busy);
    EXPECT_TRUE(running.buttonsOff);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

// The context menu's list of the site's runs, newest first: any run with units left can be taken
// back; one taken back whole cannot be picked again.
// The server field and the note keep their own menus, with the window's entries after them.
TEST_F(WindowJobs, TheFieldsMenusOfferTheWindowsEntriesToo)
{
    for (QWidget* edit : std::initializer_list<QWidget*>{form.LabeledEdit1, form.Memo1}) {
        const std::unique_ptr<QMenu> menu(form.editMenu(edit));
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : {form.exportAction, form.undoAction, form.historyAction})
            EXPECT_TRUE(actions.contains(action)) << action->text().toStdString();
        EXPECT_GT(actions.size(), 4) << "the field's own entries first";
    }
}

TEST_F(WindowJobs, AnyRunOfTheSiteGoesBackFromTheList)
{
    EXPECT_TRUE(form.actions().contains(form.historyAction));
    EXPECT_FALSE(form.historyAction->isEnabled());
    connect();
    EXPECT_TRUE(form.historyAction->isEnabled());
    const QStringList before = ledoraRows();
    form.Button1->click();
    const QStringList checked = ledoraRows();
    form.Button3->click();

    struct Listed {
        QStringList jobs;
        QStringList undone;
    };
    Listed listed;
    int pick = -1;
    bool picked = false;
    form.runListHook = [&](ledora::RunListBox& box) {
        listed = {};
        for (int i = 0; i < box.list->topLevelItemCount(); ++i) {
            listed.jobs << box.list->topLevelItem(i)->text(2);
            listed.undone << box.list->topLevelItem(i)->text(5);
        }
        picked = box.choose(pick);
    };
    form.undoBoxHook = [](const QString&, bool) { return true; };

    pick = 0;  // the registration, newest
    form.historyAction->trigger();
    EXPECT_EQ(listed.jobs, (QStringList{"사용자 단가삭제처리내역 -> 자동등록", "거래선 단가 자동 점검"}));
    EXPECT_EQ(listed.undone, (QStringList{"아니오", "아니오"}));
    EXPECT_TRUE(picked);
    EXPECT_TRUE(ledoraRows() == checked);

    pick = 1;  // the registration again, now below its undo: nothing left to take back
    form.historyAction->trigger();
    EXPECT_EQ(listed.jobs, (QStringList{"되돌리기", "사용자 단가삭제처리내역 -> 자동등록", "거래선 단가 자동 점검"}));
    EXPECT_EQ(listed.undone[1], "모두");
    EXPECT_FALSE(picked);
    EXPECT_TRUE(ledoraRows() == checked);

    pick = 2;
    form.historyAction->trigger();
    EXPECT_TRUE(picked);
    EXPECT_TRUE(ledoraRows() == before);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace
