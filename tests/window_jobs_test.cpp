#include "core/work_root.h"
#include "data/data_module.h"
#include "data/demo_site.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ledora::TForm1;

namespace {

// The operator's road on the demo site: the settings name it, connect, run both jobs.
TEST(WindowJobs, BothJobsRunOnTheDemoSiteAndTheGaugeReachesItsEnd)
{
    ledora::test::TempWorkRoot root;
    QStringList boxes;
    ledora::ErrorBox::setPresenter([&](const QString&, const QString& t) { boxes << t; });
    ledora::createDemoSite(root.path() + "/demo-site.db", ledora::DemoSiteOptions{});
    root.writeSettings("sqlite:demo-site.db/");

    TForm1 form;
    ledora::TDataModule2 data;
    DataModule2 = &data;
    const auto reset = qScopeGuard([] {
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    });
    form.show();
    form.Button2->click();
    ASSERT_EQ(form.Panel1->text(), "서버연결성공");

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

} // namespace
