/*
 * Drives the main window through whole jobs on the demo site and checks that it stays responsive.
 * The fixture clicks Button2 and then replaces the window pump's clock, so each clock reading adds
 * kStepMs to now. Probe's self-reposting event samples now and the window's state each time
 * pending events get through during a job. The tests check how far apart those samples are, that
 * input queued during a job has no effect, and that a close queued during a job asks once and
 * takes effect only after the job.
 */
#include "data/data_module.h"
#include "demo/demo_site.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

using ledora::TForm1;

namespace {

// An event that posts itself again each time it is served: it shows when pending events got through.
class Probe : public QObject {
public:
    // Posting from the constructor starts the chain at once; each served event posts the next, so
    // one event stays pending until stop().
    explicit Probe(std::function<void()> served) : served_(std::move(served)) { post(); }
    void stop() { stopped_ = true; }

protected:
    // Only QEvent::User belongs to the probe; every other event type goes to QObject's handler.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // After stop() the pending event is still consumed but not reposted, which ends the chain.
        if (!stopped_) {
            served_();
            post();
        }
        return true;
    }

private:
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    std::function<void()> served_;
    bool stopped_ = false;
};

// The demo site behind the window. The pump's clock is simulated: every reading is one more step
// of work (a statement or a gauge step) of 20 ms, so the test counts work, not wall time.
class WindowResponsiveTest : public ::testing::Test {
protected:
    static constexpr qint64 kStepMs = 20;

    void SetUp() override
    {
        // Error boxes are collected instead of shown, so each test can end by asserting that none
        // appeared.
        ledora::ErrorBox::setPresenter([this](const QString&, const QString& t) { boxes << t; });
        ledora::createDemoSite(root.path() + "/demo-site.db", ledora::DemoSiteOptions{});
        root.writeSettings("sqlite:demo-site.db/");
        // The window reads the global DataModule2; TearDown sets it back to null.
        DataModule2 = &data;
        form.resultBoxHook = [](ledora::ResultBox&) {};
        form.show();
        form.Button2->click();
        // Every test starts from the state Button2 leaves, checked by Panel1's text; the ASSERT
        // stops the test if Panel1 shows anything else.
        ASSERT_EQ(form.Panel1->text(), "서버연결성공");
        // The clock is replaced after Button2's click, so now counts only the job's work: three
        // readings take it from 0 to 60.
        form.eventPump().setClock([this] { return now += kStepMs; });
    }
    void TearDown() override
    {
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    }

    // Posting to the window handle sends the input through Qt's normal window routing, as real
    // input would, rather than straight to one widget.
    void postToWindow(QEvent* event) { QCoreApplication::postEvent(form.windowHandle(), event); }
    void postClick(QWidget* w)
    {
        // The widget's centre is mapped into form coordinates, because the event goes to the
        // form's window, and into global coordinates for the event's screen position.
        const QPointF at = w->mapTo(&form, w->rect().center());
        const QPointF global = form.mapToGlobal(at);
        postToWindow(new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {}));
        // The release carries no held buttons, as a real release after the press would.
        postToWindow(new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {}));
    }
    void postTab()
    {
        postToWindow(new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, {}));
        postToWindow(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, {}));
    }

    ledora::test::TempWorkRoot root;
    ledora::TDataModule2 data;
    TForm1 form;
    QStringList boxes;
    qint64 now = 0;
};

TEST_F(WindowResponsiveTest, DuringAJobPendingEventsAreServedAtLeastEvery100MsAndTheGaugeMoves)
{
    // Both jobs run one after the other on the same window and the same clock.
    for (QPushButton* job : {form.Button1, form.Button3}) {
        std::vector<qint64> served;
        std::set<int> gauge;
        int paints = 0;
        // Samples are taken only while a job runs; update() asks Panel1 to repaint, and the paint
        // filter shows whether that repaint happened during the job.
        Probe probe([&] {
            if (!form.jobRunning())
                return;
            served.push_back(now);
            gauge.insert(form.Gauge1->progress());
            form.Panel1->update();
        });
        struct PaintCount : QObject {
            int& count;
            TForm1& form;
            PaintCount(int& c, TForm1& f) : count(c), form(f) {}
            // Returning false lets each paint go on to Panel1; the filter only counts it.
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && form.jobRunning())
                    ++count;
                return false;
            }
        } paintCount(paints, form);
        form.Panel1->installEventFilter(&paintCount);

        const qint64 start = now;
        // click() returns only after the job is over, so every sample is taken inside it and now
        // at its return marks the job's end.
        job->click();
        const qint64 end = now;
        probe.stop();
        form.Panel1->removeEventFilter(&paintCount);

        const std::string name = job->text().toStdString();
        // At least 20 samples rules out a job that served pending events only a few times.
        ASSERT_GE(served.size(), 20u) << name;
        std::vector<qint64> gaps;
        qint64 last = start;
        // The gaps include start to the first sample and the last sample to end: samples at 40 and
        // 120 with an end of 200 give gaps 40, 80 and 80, while a gap over 100 means more than
        // five 20 ms steps passed with no events served.
        for (const qint64 t : served) {
            gaps.push_back(t - last);
            last = t;
        }
        gaps.push_back(end - last);
        EXPECT_LE(*std::max_element(gaps.begin(), gaps.end()), 100) << name;
        // At least three distinct gauge values must have been seen across the samples.
        EXPECT_GE(gauge.size(), 3u) << name;
        EXPECT_GT(paints, 0) << name;
        EXPECT_EQ(form.Gauge1->text(), "100%") << name;
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(WindowResponsiveTest, ClicksAndKeysDuringAJobDoNothing)
{
    // Focus starts on Button2, so a Tab that gets served would move it.
    form.Button2->setFocus();
    QSignalSpy connectClicks(form.Button2, &QPushButton::clicked);
    postClick(form.Button2);
    postTab();
    // The click and the Tab are queued before the job starts, so they are delivered while it runs;
    // processEvents afterwards flushes anything left over.
    form.Button1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(connectClicks.count(), 0);
    EXPECT_EQ(form.focusWidget(), form.Button2);

    // The same input between jobs does act.
    postClick(form.Button2);
    postTab();
    QCoreApplication::processEvents();
    EXPECT_EQ(connectClicks.count(), 1);
    // Between jobs the Tab moves focus from Button2 to Button1.
    EXPECT_EQ(form.focusWidget(), form.Button1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(WindowResponsiveTest, ClosingDuringAJobAsksAndClosesOnlyAfterTheJob)
{
    // The no round runs first, so the window is still open for the yes round.
    for (const bool stop : {false, true}) {
        QStringList questions;
        bool visibleWhileRunning = true;
        bool askedInAUnit = false;
        // The hook answers with stop: false lets the job run on, true requests a stop.
        form.questionHook = [&](const QString& text) {
            questions << text;
            // Between units: no lock on ledora is held while the operator thinks.
            askedInAUnit = askedInAUnit || DataModule2->UniConnection1.inUnit() || !form.jobRunning();
            return stop;
        };
        Probe probe([&] {
            if (form.jobRunning())
                visibleWhileRunning = visibleWhileRunning && form.isVisible();
        });
        // Both closes are queued before the job starts, so they arrive while it runs.
        postToWindow(new QCloseEvent);
        postToWindow(new QCloseEvent);  // a second close while the question waits asks no more
        form.Button1->click();
        probe.stop();

        ASSERT_EQ(questions.size(), 1) << stop;
        EXPECT_FALSE(askedInAUnit) << stop;
        EXPECT_TRUE(questions[0].startsWith("작업이 진행 중입니다.")) << questions[0].toStdString();
        EXPECT_TRUE(visibleWhileRunning) << stop;
        EXPECT_EQ(form.stopRequest().stopRequested(), stop);
        // On yes the job ends after the unit it was in; on no it goes on to its end.
        EXPECT_EQ(form.Gauge1->text() == "100%", !stop) << form.Gauge1->text().toStdString();
        // The close takes effect only when events are processed after the job: on yes the form
        // hides and closedOnStop is set, on no it stays visible for the next round.
        QCoreApplication::processEvents();
        EXPECT_EQ(form.isVisible(), !stop);
        EXPECT_EQ(form.closedOnStop(), stop);  // the program's exit status 3
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

} // namespace
