/*
 * Drives the main window TForm1 over a temporary work root, covering its fixed layout, captions,
 * tab order, server field and export action. It also tests the error-box full-stop rule and the
 * Gauge's clamping. The fixture sends every ErrorBox into a vector, so tests count boxes instead
 * of meeting dialogs. Settings are written before the window is first shown, because that show is
 * when they are read.
 */
#include "core/error.h"
#include "core/work_root.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/main_window.h"
#include "temp_work_root.h"
#include "core/settings_file.h"
#include "fake_opener.h"
#include "export/automation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ledora::TForm1;

namespace {

// One error box as the presenter received it.
struct ShownBox {
    QString caption;
    QString text;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The presenter captures this fixture, so TearDown resets it before the fixture and its
        // vector go away.
        ledora::ErrorBox::setPresenter([this](const QString& c, const QString& t) { boxes.push_back({c, t}); });
        // Empties every row of server_data, so rows left by one test do not reach the next.
        for (auto& row : server_data)
            row = {};
    }
    void TearDown() override { ledora::ErrorBox::setPresenter({}); }
    void writeSettings(const QByteArray& bytes) { root.writeSettings(bytes); }

    ledora::test::TempWorkRoot root;
    std::vector<ShownBox> boxes;
};

TEST_F(MainWindowTest, OpensWithTheLayoutAndInitialStates)
{
    // "dbhost/x/" leaves "dbhost" in the server field, as checked at the end, while text with no
    // '/' empties it (see below).
    writeSettings("dbhost/x/");
    TForm1 form;
    form.show();

    EXPECT_EQ(form.windowTitle(), "ledora_autosave 1.4");
    EXPECT_EQ(form.size(), QSize(305, 301));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.font().bold());
    EXPECT_EQ(form.font().pixelSize(), 12);

    struct Expect {
        QWidget* w;
        QRect geometry;
        bool enabled;
        bool visible;
    };
    // CheckBox1 and sdg_excel sit at y 408 and 450, below the 301-pixel window, and are expected
    // hidden.
    const Expect table[] = {
        {form.Button2, {8, 13, 113, 68}, true, true},
        {form.Panel1, {136, 13, 161, 26}, true, true},
        {form.LabeledEdit1, {136, 61, 161, 20}, true, true},
        {form.LabeledEdit1Label, {136, 46, 52, 12}, true, true},
        {form.Button3, {8, 87, 289, 40}, false, true},
        {form.Button1, {8, 129, 289, 40}, false, true},
        {form.Memo1, {8, 175, 289, 74}, true, true},
        {form.Gauge1, {8, 262, 289, 31}, true, true},
        {form.CheckBox1, {24, 408, 201, 17}, true, false},
        {form.sdg_excel, {24, 450, 153, 89}, true, false},
    };
    for (const Expect& e : table) {
        EXPECT_EQ(e.w->geometry(), e.geometry) << e.w->metaObject()->className();
        EXPECT_EQ(e.w->isEnabled(), e.enabled) << e.w->metaObject()->className();
        EXPECT_EQ(e.w->isVisible(), e.visible) << e.w->metaObject()->className();
    }

    EXPECT_EQ(form.Button2->text(), "서버연결");
    EXPECT_EQ(form.Button1->text(), "거래선 단가 자동 점검");
    EXPECT_EQ(form.Button3->text(), "사용자 단가삭제처리내역 -> 자동등록");
    EXPECT_EQ(form.Panel1->text(), "-");
    EXPECT_EQ(form.LabeledEdit1Label->text(), "서버위치");
    EXPECT_EQ(form.Memo1->toPlainText(), "1. 거래선 단가...체크\n\n2. 사용자 납품단가 삭제분, 자동 등록");
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Gauge1->progress(), 0);
    EXPECT_EQ(form.Gauge1->text(), "0%");
    EXPECT_FALSE(form.exportAction->isEnabled());
    // No theme here has it: the built-in icon.
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_FALSE(form.windowIcon().pixmap(48).isNull());

    // Tab order: Button2, Button1, server field, grid, check box, memo, Button3.
    const QList<QWidget*> controls = {form.Button2, form.Button1, form.LabeledEdit1, form.sdg_excel,
                                      form.CheckBox1, form.Memo1, form.Button3};
    QList<QWidget*> chain;
    // Walks the focus chain from Button2, keeping each listed control the first time it is met and
    // skipping all other widgets. The order of first visits is then compared with the expected tab
    // order.
    for (QWidget* w = form.Button2; chain.size() < controls.size(); w = w->nextInFocusChain())
        if (controls.contains(w) && !chain.contains(w))
            chain << w;
    EXPECT_EQ(chain, controls);

    EXPECT_EQ(form.LabeledEdit1->text(), "dbhost");
    // A readable settings file raises no error box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, MissingSettingsShowOneBoxAndKeepTheDesignServer)
{
    // No settings are written here, so opening yields exactly one box, and the server field keeps
    // kDesignServer.
    TForm1 form;
    form.show();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("setting.inf") || boxes[0].text.contains("0-master"));
    EXPECT_EQ(boxes[0].caption, "ledora_tests");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.LabeledEdit1->text(), TForm1::kDesignServer);

    form.hide();
    form.show();  // the settings are read on the first show only
    // Still one box: showing again does not read the settings again.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainWindowTest, SettingsWithoutAFieldEmptyTheServerField)
{
    // Settings text with no '/' gives an empty server field, and this is not an error.
    writeSettings("no field here");
    TForm1 form;
    form.show();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form.LabeledEdit1->text(), "");
}

TEST(ErrorBoxText, FullStopRule)
{
    // The full stop is added only when the last character sorts above '.' (0x2E): '3' (0x33) gets
    // one, while a blank (0x20) or an existing '.' does not, and empty text stays empty.
    const std::pair<QString, QString> cases[] = {
        {"Connection refused", "Connection refused."},
        {"code 3", "code 3."},
        {"done.", "done."},
        {"trailing blank ", "trailing blank "},
        {"연결실패", "연결실패."},
        {"", ""},
        {"(x)", "(x)"},  // ')' sits below '.'
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ledora::withFullStop(in), out) << in.toStdString();
}

TEST(GaugeTest, ProgressStaysInRangeAndZeroMaximumShowsZero)
{
    ledora::Gauge g;
    // With maximum 0, progress is held at 0 and the text shows 0% instead of dividing by zero.
    g.setMaxValue(0);
    g.setProgress(5);
    EXPECT_EQ(g.progress(), 0);
    EXPECT_EQ(g.text(), "0%");
    // With maximum 4, one step is 1/4 = 25%, and setting 9 is held at 4.
    g.setMaxValue(4);
    g.addProgress(1);
    EXPECT_EQ(g.text(), "25%");
    g.setProgress(9);
    EXPECT_EQ(g.progress(), 4);
}

} // namespace

namespace {

TEST_F(MainWindowTest, ExportIsOfferedAfterACheckAndLocksTheJobsWhileItRuns)
{
    writeSettings("sqlite:site.db/");
    TForm1 form;
    form.show();
    EXPECT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(form.exportAction->text(), "결과 엑셀 내보내기");
    EXPECT_EQ(form.exportAction->shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_FALSE(form.exportAction->isEnabled());

    // The export action becomes enabled only after sdg_excel_upload_ini has run.
    form.sdg_excel_upload_ini();
    EXPECT_TRUE(form.exportAction->isEnabled());

    form.Button1->setEnabled(true);
    form.Button3->setEnabled(true);
    std::vector<std::pair<QString, QString>> shown;
    bool jobsEnabledDuringExport = true;
    // messageBoxHook and automationFactory replace the message box and the spreadsheet object. The
    // factory throws as an unregistered class would, and first records whether either job button
    // was still enabled.
    form.messageBoxHook = [&](const QString& text, const QString& caption) { shown.emplace_back(text, caption); };
    form.automationFactory = [&](const QString&) -> ledora::AutomationObjectPtr {
        jobsEnabledDuringExport = form.Button1->isEnabled() || form.Button3->isEnabled();
        throw ledora::Error("class not registered");
    };
    form.exportAction->trigger();

    // The jobs were locked while the export ran; afterwards both buttons are enabled again and no
    // override cursor is left.
    EXPECT_FALSE(jobsEnabledDuringExport);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Excel이 설치되어 있지 않습니다. 먼저 Excel을 설치하세요.");
    EXPECT_EQ(shown[0].second, "오류");
    EXPECT_TRUE(boxes.empty());  // no error leaves the export
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(form.Button3->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The workbook is written into the work root; when no application takes it, the export's error box
// says so and where the file is, and nothing leaves the export.
TEST_F(MainWindowTest, ExportSaysWhereTheFileIsWhenNoApplicationOpensIt)
{
    const ledora::test::FakeOpener opener("exit 3");  // xdg-open finds no application
    TForm1 form;
    form.sdg_excel_upload_ini();
    std::vector<std::pair<QString, QString>> shown;
    form.messageBoxHook = [&](const QString& text, const QString& caption) { shown.emplace_back(text, caption); };
    form.exportAction->trigger();

    // Exactly one workbook ending in _export.xlsx must be in the work root.
    const QStringList files = QDir(root.path()).entryList({QStringLiteral("*_export.xlsx")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir::toNativeSeparators(QDir(root.path()).filePath(files.first()));
    // The opener got the path with '/' separators, while the message shows it with native
    // separators.
    EXPECT_EQ(opener.read(QStringLiteral("argument")), QDir(root.path()).filePath(files.first()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].first.startsWith(ledora::spreadsheetMissingText())) << shown[0].first.toStdString();
    EXPECT_TRUE(shown[0].first.contains(file)) << shown[0].first.toStdString();
    EXPECT_EQ(shown[0].second, "오류");
    EXPECT_TRUE(boxes.empty());
}
#endif

} // namespace
