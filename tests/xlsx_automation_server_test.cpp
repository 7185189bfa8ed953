/*
 * Tests the built-in spreadsheet automation server. Scripts drive it through get, set and call on
 * member names such as Workbooks, Range, Cells and Selection, and setting Visible to true writes
 * the workbook as an .xlsx file. The fixture points the work root at a temporary directory and
 * gives the delivery three things: a fixed clock so file names are predictable, an open hook that
 * records each path and returns opens, and a dialog stub that collects error notices. Each test
 * then reads the file back with readBack and checks cells, formats, widths and selection, or
 * checks the Error that was raised.
 */
#include "core/error.h"
#include "core/work_root.h"
#include "export/automation.h"
#include "export/xlsx_automation_server.h"
#include "dialog_calls.h"
#include "xlsx_read_back.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace ledora {
namespace {

using test::readBack;

// Members that return objects give back Variants; this unwraps one so calls can be chained.
AutomationObjectPtr object(const Variant& value) { return value.toObject(); }

class XlsxServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // All files go to the temporary directory; TearDown clears the override again.
        setWorkRootOverride(root.path());
        // The fixed time gives every stamped file the prefix 20240305-140709 in its name.
        delivery.clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        delivery.open = [this](const QString& path) {
            opened << path;
            // Returning opens lets a test make opening fail by setting it to false.
            return opens;
        };
        dialogs.onError = [this](const QString& message, const QString&) { notices << message; };
        delivery.dialogs = &dialogs;
    }
    void TearDown() override { setWorkRootOverride(QString()); }

    AutomationObjectPtr start() const { return createXlsxSpreadsheetApplication(delivery); }
    // Only plain file names, sorted by name, so tests can compare whole lists.
    QStringList files() const { return QDir(root.path()).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name); }
    QString inRoot(const QString& name) const { return QDir(root.path()).filePath(name); }

    // A new workbook with one text in A1, shown.
    void exportText(const AutomationObjectPtr& app, const QString& text) const
    {
        // Getting Add on Workbooks creates the workbook; its result is not needed here.
        object(app->get(QStringLiteral("Workbooks")))->get(QStringLiteral("Add"));
        object(app->get(QStringLiteral("Range"), {QStringLiteral("A1")}))->set(QStringLiteral("Value"), text);
        app->set(QStringLiteral("Visible"), true);
    }

    QTemporaryDir root;
    test::DialogCalls dialogs;
    SpreadsheetDelivery delivery;
    bool opens = true;
    QStringList opened;
    QStringList notices;
};

TEST_F(XlsxServerTest, WritesValuesFormatsWidthsAndSelection)
{
    const auto app = start();
    // The mixed-case member names are deliberate, since names match without regard to case.
    object(app->get(QStringLiteral("WorkBooks")))->get(QStringLiteral("Add"));
    // The text format covers E1:E4, one row past the data written below.
    object(app->get(QStringLiteral("RANGE"), {QStringLiteral("E1"), QStringLiteral("E4")}))
        ->set(QStringLiteral("NumberFormatLocal"), QStringLiteral("@"));

    const QStringList rows[] = {
        {QStringLiteral("구분"), QStringLiteral("가나다라"), QStringLiteral("abcdefgh"), QStringLiteral("abcd"), QStringLiteral("00123")},
        {QString(), QString(), QString(), QString(), QString()},
        {QStringLiteral("x"), QStringLiteral("가"), QString(), QString(), QStringLiteral("0.50")},
    };
    // Row 2 is all empty strings and row 3 leaves C and D empty, to show that empty values write
    // no cell.
    auto values = std::make_shared<VariantArray>(3, 5);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col)
            values->at(row, col) = rows[row][col];
    // Cells takes row then column, so (3, 5) is E3 and Range(first, last) spans A1:E3.
    const Variant last = app->get(QStringLiteral("Cells"), {3, 5});
    const Variant first = app->get(QStringLiteral("Cells"), {1, 1});
    object(app->get(QStringLiteral("Range"), {first, last}))->set(QStringLiteral("Value"), values);
    // Selecting the range and then autofitting the selection's columns sizes columns A to E from
    // their texts.
    object(app->get(QStringLiteral("RANGE"), {first, last}))->call(QStringLiteral("SELECT"));
    object(object(app->get(QStringLiteral("SELECTION")))->get(QStringLiteral("COLUMNS")))->call(QStringLiteral("AUTOFIT"));
    // Nothing is written until Visible is set.
    app->set(QStringLiteral("Visible"), true);

    ASSERT_EQ(files(), QStringList{QStringLiteral("20240305-140709_export.xlsx")});
    const auto sheet = readBack(inRoot(files().first()));
    const QString columns = QStringLiteral("ABCDE");
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col) {
            const QString ref = columns[col] + QString::number(row + 1);
            EXPECT_EQ(sheet.text(ref), rows[row][col]) << ref.toStdString();
            // Only column E carries the text format; E2 passes although its value is empty,
            // because the formatted cell is still written and hasTextFormat needs it to exist.
            EXPECT_EQ(sheet.hasTextFormat(ref), col == 4) << ref.toStdString();
        }
    EXPECT_TRUE(sheet.hasTextFormat(QStringLiteral("E4"))) << "formatted beyond the data";
    // Empty strings outside formatted cells leave no cell at all.
    for (const char* blank : {"A2", "B2", "C2", "D2", "C3", "D3"})
        EXPECT_FALSE(sheet.has(QLatin1String(blank))) << blank;

    EXPECT_GT(sheet.width(2), 0.0);
    EXPECT_EQ(sheet.width(2), sheet.width(3)) << "four Hangul as wide as eight Latin letters";
    // Column D's four Latin letters need less width than column C's eight.
    EXPECT_LT(sheet.width(4), sheet.width(3));
    EXPECT_EQ(sheet.selection, QStringLiteral("A1:E3"));
}

TEST_F(XlsxServerTest, TextsThatReadAsNumbersBecomeNumbersOutsideTextCells)
{
    const auto app = start();
    object(app->get(QStringLiteral("Workbooks")))->get(QStringLiteral("Add"));
    // Column B gets the text format; column A keeps the general format.
    object(app->get(QStringLiteral("Range"), {QStringLiteral("B1:B5")}))->set(QStringLiteral("NumberFormatLocal"), QStringLiteral("@"));
    struct Case {
        const char* text;
        const char* number;  // as the file stores it; nullptr: stays text
        int format;          // the general cell's built-in format
    };
    // Traced in a general cell: "12%" is stored as 0.12 with its own built-in format, "0012" loses
    // its zeros with format 0, and "M8x20" does not read as a number and stays text.
    const Case cases[] = {
        {"0012", "12", 0}, {"1,000", "1000", 3}, {"12%", "0.12", 9}, {"1e5", "100000", 11}, {"M8x20", nullptr, 0},
    };
    auto values = std::make_shared<VariantArray>(5, 2);
    // Each text goes to both columns, so each row gives the general cell and the text cell the
    // same input.
    for (int row = 0; row < 5; ++row)
        values->at(row, 0) = values->at(row, 1) = cases[row].text;
    object(app->get(QStringLiteral("Range"), {QStringLiteral("A1:B5")}))->set(QStringLiteral("Value"), values);
    // A single value too, and a number given as such, which a text cell keeps as a number.
    object(app->get(QStringLiteral("Range"), {QStringLiteral("C1")}))->set(QStringLiteral("Value"), QStringLiteral(" 7 "));
    object(app->get(QStringLiteral("Range"), {QStringLiteral("B6")}))->set(QStringLiteral("NumberFormatLocal"), QStringLiteral("@"));
    // B6 gets the text format first and then an integer, which stays a number.
    object(app->get(QStringLiteral("Range"), {QStringLiteral("B6")}))->set(QStringLiteral("Value"), 5);
    app->set(QStringLiteral("Visible"), true);

    ASSERT_EQ(files().size(), 1);
    const auto sheet = readBack(inRoot(files().first()));
    for (int row = 0; row < 5; ++row) {
        const Case& c = cases[row];
        const QString general = QStringLiteral("A%1").arg(row + 1);
        const QString text = QStringLiteral("B%1").arg(row + 1);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sheet.isNumber(general), c.number != nullptr);
        EXPECT_EQ(sheet.text(general), c.number ? QLatin1String(c.number) : QLatin1String(c.text));
        EXPECT_EQ(sheet.numberFormat(general), c.format);
        // Text-formatted cells keep every input unchanged as text.
        EXPECT_FALSE(sheet.isNumber(text));
        EXPECT_EQ(sheet.text(text), QLatin1String(c.text));
        EXPECT_TRUE(sheet.hasTextFormat(text));
    }
    EXPECT_TRUE(sheet.isNumber(QStringLiteral("C1")));
    EXPECT_EQ(sheet.text(QStringLiteral("C1")), QStringLiteral("7"));
    EXPECT_TRUE(sheet.isNumber(QStringLiteral("B6")));
}

TEST_F(XlsxServerTest, MemberNamesMatchWithoutRegardToCase)
{
    const auto app = start();
    // Any mix of case must reach the same members as the usual spelling.
    object(app->get(QStringLiteral("wOrKbOoKs")))->get(QStringLiteral("aDD"));
    object(app->get(QStringLiteral("range"), {QStringLiteral("b2")}))->set(QStringLiteral("numberformatlocal"), QStringLiteral("@"));
    object(app->get(QStringLiteral("CELLS"), {2, 2}))->set(QStringLiteral("VALUE"), QStringLiteral("0012"));
    object(app->get(QStringLiteral("cells"), {2, 2}))->call(QStringLiteral("select"));
    object(object(app->get(QStringLiteral("Selection")))->get(QStringLiteral("Columns")))->call(QStringLiteral("AutoFit"));
    // DisplayAlerts is stored and can be read back below.
    app->set(QStringLiteral("displayalerts"), false);
    app->set(QStringLiteral("VISIBLE"), true);

    EXPECT_FALSE(app->get(QStringLiteral("DISPLAYALERTS")).toBool());
    EXPECT_TRUE(app->get(QStringLiteral("visible")).toBool());
    ASSERT_EQ(files().size(), 1);
    const auto sheet = readBack(inRoot(files().first()));
    EXPECT_EQ(sheet.text(QStringLiteral("B2")), QStringLiteral("0012"));
    EXPECT_TRUE(sheet.hasTextFormat(QStringLiteral("B2")));
    EXPECT_EQ(sheet.selection, QStringLiteral("B2"));
}

TEST_F(XlsxServerTest, UnknownMembersAndRefusedArgumentsRaiseErrors)
{
    const auto app = start();
    // A second application with its own workbook supplies a range that app must refuse.
    const auto book = object(object(app->get(QStringLiteral("Workbooks")))->get(QStringLiteral("Add")));
    const auto range = object(app->get(QStringLiteral("Range"), {QStringLiteral("A1:B2")}));
    const auto columns = object(range->get(QStringLiteral("Columns")));
    const auto otherApp = start();
    object(otherApp->get(QStringLiteral("Workbooks")))->get(QStringLiteral("Add"));
    const auto otherRange = object(otherApp->get(QStringLiteral("Cells"), {1, 1}));

    struct Case {
        const char* what;
        std::function<void()> action;
        const char* named;  // the message names it
    };
    // XFE1 and Cells(1, 16385) both name column 16385; a fresh start() with no workbook must
    // refuse Range and Selection.
    const Case cases[] = {
        {"application get", [&] { app->get(QStringLiteral("Quit")); }, "Quit"},
        {"application set", [&] { app->set(QStringLiteral("ScreenUpdating"), false); }, "ScreenUpdating"},
        {"application call", [&] { app->call(QStringLiteral("Calculate")); }, "Calculate"},
        {"workbooks", [&] { object(app->get(QStringLiteral("Workbooks")))->get(QStringLiteral("Open")); }, "Open"},
        {"workbook", [&] { book->call(QStringLiteral("SaveAs"), {QStringLiteral("x.xlsx")}); }, "SaveAs"},
        {"range get", [&] { range->get(QStringLiteral("Rows")); }, "Rows"},
        {"range set", [&] { range->set(QStringLiteral("Formula"), QStringLiteral("=1")); }, "Formula"},
        {"columns", [&] { columns->call(QStringLiteral("Delete")); }, "Delete"},
        {"range reference", [&] { app->get(QStringLiteral("Range"), {QStringLiteral("E0")}); }, "E0"},
        {"range reference", [&] { app->get(QStringLiteral("Range"), {QStringLiteral("1E")}); }, "1E"},
        {"range reference", [&] { app->get(QStringLiteral("Range"), {QStringLiteral("A1"), QStringLiteral("XFE1")}); }, "XFE1"},
        {"cells row 0", [&] { app->get(QStringLiteral("Cells"), {0, 1}); }, "Cells"},
        {"cells past the last column", [&] { app->get(QStringLiteral("Cells"), {1, 16385}); }, "Cells"},
        {"cells by text", [&] { app->get(QStringLiteral("Cells"), {QStringLiteral("1"), 1}); }, "Cells"},
        {"range of another application", [&] { app->get(QStringLiteral("Range"), {otherRange, otherRange}); }, "Range"},
        {"range without arguments", [&] { app->get(QStringLiteral("Range")); }, "Range"},
        {"value of an object", [&] { range->set(QStringLiteral("Value"), Variant(range)); }, "Value"},
        {"visible not boolean", [&] { app->set(QStringLiteral("Visible"), QStringLiteral("yes")); }, ""},
        {"no workbook yet", [&] { start()->get(QStringLiteral("Range"), {QStringLiteral("A1")}); }, "Range"},
        {"no workbook yet", [&] { start()->get(QStringLiteral("Selection")); }, "Selection"},
    };
    // Every case must throw Error; a case that returns adds a failure, and an exception of another
    // type ends the test.
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& error) {
            // The message has to name the member or reference that was refused.
            EXPECT_TRUE(error.message().contains(QLatin1String(c.named))) << c.what << ": " << error.what();
        }
    }
    // No case sets Visible, so none of them may leave a file behind.
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(XlsxServerTest, EachShownWorkbookGetsItsOwnFileAndIsOpened)
{
    // A file already holds the first stamped name, so new exports must pick other names and leave
    // its content untouched.
    QFile existing(inRoot(QStringLiteral("20240305-140709_export.xlsx")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("someone else's");
    existing.close();

    const auto first = start();
    exportText(first, QStringLiteral("첫째"));
    first->set(QStringLiteral("Visible"), false);
    first->set(QStringLiteral("Visible"), true);  // shown again: nothing new to write
    // A second application gets the next free name, ending in _3.
    exportText(start(), QStringLiteral("둘째"));

    const QStringList expected = {inRoot(QStringLiteral("20240305-140709_export_2.xlsx")),
                                  inRoot(QStringLiteral("20240305-140709_export_3.xlsx"))};
    // Only the two new files are opened, in the order they were written.
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(notices.isEmpty());
    ASSERT_EQ(files().size(), 3);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("someone else's"));
    EXPECT_EQ(readBack(expected[0]).text(QStringLiteral("A1")), QStringLiteral("첫째"));
    EXPECT_EQ(readBack(expected[1]).text(QStringLiteral("A1")), QStringLiteral("둘째"));
}

// The class the window's export asks for: on Windows the registered spreadsheet application serves
// it; where none is registered (and off Windows) our own server does, and the workbook is not lost.
TEST_F(XlsxServerTest, ExcelApplicationIsOursWhereNoSpreadsheetIsRegistered)
{
#ifdef Q_OS_WIN
    // On Windows the test runs only when the class's registry key under HKEY_CLASSES_ROOT has no
    // CLSID group.
    if (QSettings(QStringLiteral("HKEY_CLASSES_ROOT\\Excel.Application"), QSettings::NativeFormat)
            .childGroups()
            .contains(QStringLiteral("CLSID")))
        GTEST_SKIP() << "a spreadsheet application is registered here: the COM route serves the class";
#endif
    // The class name is given in lower case, so its lookup must ignore case as well.
    const AutomationObjectPtr app = createAutomationObject(QStringLiteral("excel.application"), delivery);
    exportText(app, QStringLiteral("등록된 프로그램 없음"));

    const QString file = inRoot(QStringLiteral("20240305-140709_export.xlsx"));
    EXPECT_EQ(opened, QStringList{file});
    EXPECT_EQ(readBack(file).text(QStringLiteral("A1")), QStringLiteral("등록된 프로그램 없음"));
    // An unknown class name raises Error rather than falling back to the built-in server.
    EXPECT_THROW(createAutomationObject(QStringLiteral("No.Such.Application"), delivery), Error);
}

TEST_F(XlsxServerTest, SaysWhereTheFileIsWhenItCannotBeOpened)
{
    struct Case {
        const char* what;
        bool hasOpener;
    };
    for (const Case c : {Case{"no opener", false}, Case{"opener fails", true}}) {
        SCOPED_TRACE(c.what);
        notices.clear();
        // With opens false the hook reports failure, and with no hook nothing can open the file;
        // either way exactly one notice must appear.
        opens = false;
        if (!c.hasOpener)
            delivery.open = nullptr;
        exportText(start(), QStringLiteral("x"));
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().startsWith(spreadsheetMissingText())) << notices.first().toStdString();
        // Among names with the same stamp, "_2" sorts after ".xlsx", so the last file is the
        // newest; the notice must give its path with native separators.
        EXPECT_TRUE(notices.first().contains(QDir::toNativeSeparators(inRoot(files().last()))));
    }
}

TEST_F(XlsxServerTest, GivenFileIsOverwrittenAndNotOpened)
{
    const QString file = inRoot(QStringLiteral("out.xlsx"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // With a file set, the export writes exactly there instead of under a stamped name.
    delivery.file = file;

    exportText(start(), QStringLiteral("새 내용"));

    EXPECT_EQ(files(), QStringList{QStringLiteral("out.xlsx")});
    EXPECT_EQ(readBack(file).text(QStringLiteral("A1")), QStringLiteral("새 내용"));
    // A given file is neither opened nor reported.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(XlsxServerTest, MissingWorkRootIsReportedAndNothingIsWritten)
{
    const QString missing = inRoot(QStringLiteral("missing"));
    // The override names a directory that does not exist.
    setWorkRootOverride(missing);
    try {
        exportText(start(), QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(missing))) << error.what();
    }
    // The failed export must not create the missing directory.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(XlsxServerTest, UnwritableFileIsReportedWithItsName)
{
    // This path lies under directories that do not exist, so it cannot be written, and the error
    // must name it.
    delivery.file = inRoot(QStringLiteral("no/such/dir/out.xlsx"));
    try {
        exportText(start(), QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(delivery.file))) << error.what();
    }
}

} // namespace
} // namespace ledora
