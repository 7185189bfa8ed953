/*
 * Drives the main form's connect button against a site file and checks the connection, the status
 * panel, the job buttons and any error box it leaves behind. Each test gets a fresh temporary work
 * root holding an empty site database, a form, and a data module that SetUp installs as the global
 * DataModule2 before any press. Error boxes are diverted into a list, so a failed connect is
 * asserted by its text instead of waiting on a dialog.
 */
#include "core/error.h"
#include "core/work_root.h"
#include "data/data_module.h"
#include "site_db.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ledora::TForm1;

namespace {

class ConnectButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the message text is kept. The lambda captures this, so TearDown must reset the
        // presenter before the fixture is destroyed.
        ledora::ErrorBox::setPresenter([this](const QString&, const QString& t) { boxes << t; });
        ledora::test::makeSite(root.path() + "/site.db", {});
        DataModule2 = &data;
    }
    void TearDown() override
    {
        // Cleared so that nothing reaches the data module after the fixture member is destroyed.
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    }

    void press(const QString& field)
    {
        form.LabeledEdit1->setText(field);
        form.Button2->click();
    }

    ledora::test::TempWorkRoot root;
    TForm1 form;
    ledora::TDataModule2 data;
    QStringList boxes;
};

TEST_F(ConnectButtonTest, SuccessEnablesTheJobsAndEveryPressConnectsAfresh)
{
    press("sqlite:site.db");
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // A successful press stores the typed address with a fixed suffix, and one fixed account for
    // both user and password.
    EXPECT_EQ(data.UniConnection1.Server(), "sqlite:site.db:1521:orcl");
    EXPECT_EQ(data.UniConnection1.Username(), "harbotex");
    EXPECT_EQ(data.UniConnection1.Password(), "harbotex");
    EXPECT_EQ(form.Panel1->text(), "서버연결성공");
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(form.Button3->isEnabled());

    // A temporary table lives only as long as its connection: the same address connects anew.
    data.UniQuery1.SQL.Clear();
    // The temporary table exists only on the current connection, so the select after the second
    // press throws only if that press really reconnected.
    data.UniQuery1.SQL.Add("create temp table marker (x integer)");
    data.UniQuery1.ExecSQL();
    press("sqlite:site.db");
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    data.UniQuery1.SQL.Clear();
    data.UniQuery1.SQL.Add("select count(*) as cnt from marker");
    EXPECT_THROW(data.UniQuery1.Open(), ledora::Error);
    EXPECT_EQ(form.Panel1->text(), "서버연결성공");
    EXPECT_TRUE(form.Button1->isEnabled());
}

TEST_F(ConnectButtonTest, AFailedConnectShowsTheBoxAndLeavesPanelAndButtons)
{
    press("sqlite:missing.db");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("missing.db")) << boxes[0].toStdString();
    // The server as the operator wrote it comes first, the reason after it.
    EXPECT_TRUE(boxes[0].startsWith("서버 sqlite:missing.db에 연결할 수 없습니다: 사이트 데이터베이스 파일이 없습니다: "))
        << boxes[0].toStdString();
    EXPECT_EQ(form.Panel1->text(), "-");
    EXPECT_FALSE(form.Button1->isEnabled());

    // A success followed by a failed press: the connection closes, but the panel and buttons keep
    // their success state.
    press("sqlite:site.db");
    ASSERT_TRUE(data.UniConnection1.Connected());
    press("sqlite:missing.db");
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_FALSE(data.UniConnection1.Connected());  // the changed address closed the old connection
    EXPECT_EQ(form.Panel1->text(), "서버연결성공");
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(form.Button3->isEnabled());

    press("no-such-host.invalid");  // the Oracle route: the driver's own text follows
    ASSERT_EQ(boxes.size(), 3);
    const QString prefix = "서버 no-such-host.invalid에 연결할 수 없습니다: ";
    // More than five characters are required past the prefix, so the box carries some reason and
    // not just the prefix.
    EXPECT_TRUE(boxes[2].startsWith(prefix) && boxes[2].size() > prefix.size() + 5) << boxes[2].toStdString();
}

} // namespace
