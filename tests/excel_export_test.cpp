/*
 * Tests excelExport, which copies a ResultGrid into a spreadsheet through an automation server,
 * and exportGridToFile, which writes a workbook file directly. The fixture's hooks send cursor
 * changes, event pumping, error boxes, progress and server creation into one Recording log.
 * RecordingObject stands in for every server object and logs each get, set and call under the path
 * of calls that produced it. Tests compare that log with the expected order, check that the grid
 * is left unchanged, and check the cleanup when creation or a later member fails. Two tests create
 * the xlsx writer instead and read its file back, once with a helper reader and once through
 * openpyxl.
 */
#include "core/error.h"
#include "core/work_root.h"
#include "core/progress_sink.h"
#include "export/excel_export.h"
#include "report/result_grid.h"
#include "export/xlsx_automation_server.h"
#include "dialog_calls.h"
#include "temp_work_root.h"
#include "xlsx_read_back.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace ledora {
namespace {

// Compared literally with the box text, so any change here must match the export's message
// exactly.
const QString kNoExcel = QStringLiteral("Excel이 설치되어 있지 않습니다. 먼저 Excel을 설치하세요.");

// Everything the export does to the window and to the automation server, in one sequence.
struct Recording {
    // Every event of a run in order: hook lines, gauge changes and server calls, so their order
    // against each other can be checked.
    QStringList log;
    QString failOn;  // a member whose use the server refuses
    // Each array passed to set, kept so a test can inspect the data block the server received.
    std::vector<VariantArrayPtr> values;
};

// Renders a value as the log writes it: strings quoted, objects by their recorded path, arrays as
// rows x cols. For example, a 40 by 11 array logs as [40x11].
QString describe(const Variant& value)
{
    switch (value.kind()) {
    case Variant::Kind::Empty: return QStringLiteral("empty");
    case Variant::Kind::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Variant::Kind::Int: return QString::number(value.toInt());
    case Variant::Kind::String: return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    // Reads the object's name through the #name member, which get answers without logging.
    case Variant::Kind::Object: return value.toObject()->get(QStringLiteral("#name")).toString();
    case Variant::Kind::Array:
        return QStringLiteral("[%1x%2]").arg(value.toArray()->rows).arg(value.toArray()->cols);
    }
    return QString();
}

// Each object is named after the call that returned it, so the log shows which object got which call.
class RecordingObject : public AutomationObject {
public:
    RecordingObject(std::shared_ptr<Recording> recording, QString name)
        : recording_(std::move(recording)), name_(std::move(name)) {}

    Variant get(const QString& member, const VariantList& args) override
    {
        // Answered before record runs, so describe can name an object without adding a line to the
        // log.
        if (member == QLatin1String("#name"))
            return name_;
        const QString path = record(QStringLiteral("get"), member, args);
        // The returned object is named after the full path. For example, get Cells with arguments
        // 1 and 1 on XL yields an object named XL.Cells(1,1), and later calls on it log under that
        // name.
        return Variant(AutomationObjectPtr(std::make_shared<RecordingObject>(recording_, path)));
    }
    void set(const QString& member, const Variant& value) override
    {
        // refuse runs before the log line is added, so a refused member leaves no line of its own.
        refuse(member);
        recording_->log << QStringLiteral("set %1.%2 = %3").arg(name_, member, describe(value));
        if (value.kind() == Variant::Kind::Array)
            recording_->values.push_back(value.toArray());
    }
    // Logged like get but returns nothing.
    void call(const QString& member, const VariantList& args) override { record(QStringLiteral("call"), member, args); }

private:
    void refuse(const QString& member) const
    {
        if (member == recording_->failOn)
            throw Error(QStringLiteral("server refused ") + member);
    }
    QString record(const QString& kind, const QString& member, const VariantList& args)
    {
        refuse(member);
        QString path = name_ + QLatin1Char('.') + member;
        // Without arguments the path has no parentheses, as in XL.WorkBooks.
        if (!args.empty()) {
            QStringList texts;
            for (const Variant& arg : args)
                texts << describe(arg);
            path += QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        recording_->log << kind + QLatin1Char(' ') + path;
        return path;
    }

    std::shared_ptr<Recording> recording_;
    QString name_;
};

// Logs max and progress changes into the shared log, so the gauge's moves can be ordered against
// server calls and pumps.
class RecordingGauge : public ProgressSink {
public:
    // Starts at 7, so a gauge the export leaves alone is seen as such.
    explicit RecordingGauge(QStringList& log) : log_(log)
    {
        // Runs while recording_ is still false, so reaching 7 is not itself logged.
        setProgress(7);
        recording_ = true;
    }

protected:
    void maxChanged() override
    {
        if (recording_)
            log_ << QStringLiteral("gauge max %1").arg(maxValue());
    }
    void progressChanged() override
    {
        if (recording_)
            log_ << QStringLiteral("gauge %1").arg(progress());
    }

private:
    // Refers to a log owned elsewhere; the gauge must not outlive that log.
    QStringList& log_;
    bool recording_ = false;
};

class ExcelExportTest : public ::testing::Test {
protected:
    ExcelExportTest()
    {
        // Each hook writes through log(), which reads recording anew every time, so a test that
        // replaces recording redirects all hook lines.
        hooks.setCursorBusy = [this](bool busy) { log() << (busy ? QStringLiteral("cursor busy") : QStringLiteral("cursor default")); };
        hooks.processEvents = [this] { log() << QStringLiteral("pump"); };
        dialogs.onError = [this](const QString& text, const QString& caption) {
            log() << QStringLiteral("box %1 | %2").arg(text, caption);
        };
        hooks.dialogs = &dialogs;
        hooks.progress = &gauge;
        // Every created server is a root object named XL that shares the recording current at
        // creation time.
        hooks.createAutomation = [this](const QString& className) {
            log() << QStringLiteral("create ") + className;
            return AutomationObjectPtr(std::make_shared<RecordingObject>(recording, QStringLiteral("XL")));
        };
    }

    // Goes through the shared pointer on each call, so it follows recording when a test swaps it.
    QStringList& log() { return recording->log; }
    // Keeps the lines in log order that start with any of the prefixes; a line that matches two
    // prefixes would be listed twice.
    QStringList logWith(const QStringList& prefixes) const
    {
        QStringList lines;
        for (const QString& line : recording->log)
            for (const QString& prefix : prefixes)
                if (line.startsWith(prefix))
                    lines << line;
        return lines;
    }

    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    // Declared after recording, so recording->log already exists when the gauge binds to it; the
    // member order matters.
    RecordingGauge gauge{recording->log};
    test::DialogCalls dialogs;
    ExcelExportHooks hooks;
};

// Leaves the grid as reset makes it; the tests expect 2 rows of 11 columns, the title row and an
// empty last row.
ResultGrid& resetGrid(ResultGrid& grid)
{
    grid.reset();
    return grid;
}

// 40 rows: titles, written rows with a blank row after every fifth, the empty last row.
ResultGrid& fortyRowGrid(ResultGrid& grid)
{
    grid.reset();
    // Every sixth n adds a blank row instead of a written one (n = 6, 12, and so on). The loop
    // stops as soon as the grid reports 40 rows, counting the rows reset already made.
    for (int n = 1; grid.RowCount() < 40; ++n) {
        if (n % 6 == 0) {
            grid.addBlankRow();
            continue;
        }
        QStringList row;
        for (int col = 0; col < 11; ++col)
            row << QStringLiteral("%1-%2").arg(n).arg(col);
        grid.writeRow(row);
    }
    return grid;
}

// Copies every cell row by row, so a test can show the export left the grid untouched.
std::vector<QStringList> snapshot(const ResultGrid& grid)
{
    std::vector<QStringList> rows(static_cast<size_t>(grid.RowCount()));
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColCount(); ++col)
            rows[static_cast<size_t>(row)] << grid.Cells(col, row);
    return rows;
}

TEST_F(ExcelExportTest, CallsTheServerInOrderAndMovesTheGauge)
{
    struct Case {
        const char* what;
        std::function<ResultGrid&(ResultGrid&)> fill;
        int rows;
        const char* formattedTo;  // the row below the data
        // The row,col arguments of the bottom-right cell, for example 40,11.
        const char* lastCell;
    };
    const Case cases[] = {
        {"reset grid", resetGrid, 2, "3", "2,11"},
        {"40 rows", fortyRowGrid, 40, "41", "40,11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty log of its own; hooks.progress is pointed at caseGauge,
        // which writes into the new recording.
        recording = std::make_shared<Recording>();
        RecordingGauge caseGauge(recording->log);
        hooks.progress = &caseGauge;
        ResultGrid grid;
        c.fill(grid);
        ASSERT_EQ(grid.RowCount(), c.rows);
        const auto before = snapshot(grid);

        excelExport(grid, hooks);

        // data and selected name the same range; the export addresses it again in upper case for
        // the selection step, and the recording keeps names as written.
        const QString data = QStringLiteral("XL.Range(XL.Cells(1,1),XL.Cells(%1))").arg(QLatin1String(c.lastCell));
        const QString selected = QStringLiteral("XL.RANGE(XL.CELLS(1,1),XL.CELLS(%1))").arg(QLatin1String(c.lastCell));
        const QString e = QStringLiteral("XL.RANGE(\"E1\",\"E%1\")").arg(QLatin1String(c.formattedTo));
        const QString i = QStringLiteral("XL.RANGE(\"I1\",\"I%1\")").arg(QLatin1String(c.formattedTo));
        const QStringList expectedCalls = {
            QStringLiteral("get XL.WorkBooks"),
            QStringLiteral("get XL.WorkBooks.Add"),
            QStringLiteral("get ") + e,
            QStringLiteral("set %1.NumberFormatLocal = \"@\"").arg(e),
            QStringLiteral("get ") + i,
            QStringLiteral("set %1.NumberFormatLocal = \"@\"").arg(i),
            QStringLiteral("get XL.Cells(%1)").arg(QLatin1String(c.lastCell)),
            QStringLiteral("get XL.Cells(1,1)"),
            QStringLiteral("get ") + data,
            QStringLiteral("set %1.Value = [%2x11]").arg(data).arg(c.rows),
            QStringLiteral("get XL.CELLS(%1)").arg(QLatin1String(c.lastCell)),
            QStringLiteral("get XL.CELLS(1,1)"),
            QStringLiteral("get ") + selected,
            QStringLiteral("call %1.SELECT").arg(selected),
            QStringLiteral("get XL.SELECTION"),
            QStringLiteral("get XL.SELECTION.COLUMNS"),
            QStringLiteral("call XL.SELECTION.COLUMNS.AUTOFIT"),
            QStringLiteral("set XL.DisplayAlerts = false"),
            QStringLiteral("set XL.Visible = true"),
        };
        // The prefixes filter out pumps, cursor and gauge lines, leaving only the server calls in
        // their order.
        EXPECT_EQ(logWith({QStringLiteral("get XL"), QStringLiteral("set XL"), QStringLiteral("call XL")}), expectedCalls);

        // Max is set to the row count and progress to 1, then each row index 0 to rows-1 in turn,
        // then 0 at the end. For 2 rows this gives max 2, 1, 0, 1, 0.
        QStringList expectedGauge = {QStringLiteral("gauge max %1").arg(c.rows), QStringLiteral("gauge 1")};
        for (int row = 0; row < c.rows; ++row)
            expectedGauge << QStringLiteral("gauge %1").arg(row);
        expectedGauge << QStringLiteral("gauge 0");
        EXPECT_EQ(logWith({QStringLiteral("gauge")}), expectedGauge);

        const QStringList& all = recording->log;
        ASSERT_GE(all.size(), 6);
        // The busy cursor, the server creation, the gauge setup and one pump all come before the
        // first server call.
        EXPECT_EQ(all.mid(0, 6), (QStringList{QStringLiteral("cursor busy"), QStringLiteral("create Excel.Application"),
                                               QStringLiteral("gauge max %1").arg(c.rows), QStringLiteral("gauge 1"),
                                               QStringLiteral("pump"), QStringLiteral("get XL.WorkBooks")}));
        // Showing the workbook is the last server call, followed by one pump, the default cursor
        // and the gauge reset.
        EXPECT_EQ(all.mid(all.size() - 4), (QStringList{QStringLiteral("set XL.Visible = true"), QStringLiteral("pump"),
                                                         QStringLiteral("cursor default"), QStringLiteral("gauge 0")}));

        // For 40 rows this is 1 + 440 + 40 + 1 = 482 pumps.
        EXPECT_EQ(all.count(QStringLiteral("pump")), 1 + c.rows * 11 + c.rows + 1)
            << "the window is served before every cell read and after every row";

        // All cells reach the server in one array assignment, not cell by cell.
        ASSERT_EQ(recording->values.size(), 1u);
        const VariantArray& ArrV = *recording->values.front();
        ASSERT_EQ(ArrV.rows, c.rows);
        ASSERT_EQ(ArrV.cols, 11);
        for (int row = 0; row < c.rows; ++row)
            for (int col = 0; col < 11; ++col)
                EXPECT_EQ(ArrV.at(row, col).toString(), grid.Cells(col, row)) << row << ',' << col;
        EXPECT_EQ(ArrV.at(0, 4).toString(), QStringLiteral("제품코드"));
        // The grid's empty last row is sent too, so the array has as many rows as the grid.
        EXPECT_EQ(ArrV.at(c.rows - 1, 0).toString(), QString()) << "the grid's empty last row";

        EXPECT_EQ(snapshot(grid), before);
        EXPECT_EQ(grid.RowCount(), c.rows);
        EXPECT_EQ(grid.ColCount(), 11);
    }
}

TEST_F(ExcelExportTest, ServerThatCannotBeCreatedGivesTheMessageBoxOnly)
{
    struct Case {
        const char* what;
        std::function<AutomationObjectPtr(const QString&)> create;
    };
    // Each case makes creation fail in another way: an Error, another exception, a null object, or
    // a real lookup of an unknown class. All must end in the same box.
    const Case cases[] = {
        {"class not registered", [](const QString&) -> AutomationObjectPtr { throw Error(QStringLiteral("no class")); }},
        {"server fails to start", [](const QString&) -> AutomationObjectPtr { throw std::runtime_error("spawn failed"); }},
        {"no object", [](const QString&) { return AutomationObjectPtr(); }},
        {"unknown class", [](const QString&) { return createAutomationObject(QStringLiteral("No.Such.Application")); }},
    };
    ResultGrid grid;
    grid.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log().clear();
        hooks.createAutomation = c.create;

        // excelExport reports these through the dialog hook and does not let an exception escape.
        EXPECT_NO_THROW(excelExport(grid, hooks));

        EXPECT_EQ(log(), (QStringList{QStringLiteral("cursor busy"), QStringLiteral("box %1 | 오류").arg(kNoExcel),
                                      QStringLiteral("cursor default")}));
        // Still 7, so the gauge is never touched when no server object exists.
        EXPECT_EQ(gauge.progress(), 7);
    }
}

TEST_F(ExcelExportTest, FailureAfterCreationRestoresTheCursorAndLeaves)
{
    struct Case {
        const char* member;
        int gaugeLeftAt;
    };
    // A refusal at WorkBooks or NumberFormatLocal comes before the row loop, so the gauge stays at
    // its start value 1. Later refusals leave it at 39, the last row index of the 40-row grid.
    const Case cases[] = {{"WorkBooks", 1}, {"NumberFormatLocal", 1}, {"Value", 39}, {"AUTOFIT", 39}, {"Visible", 39}};
    ResultGrid grid;
    fortyRowGrid(grid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        log().clear();
        // Makes the named member throw inside the recording object.
        recording->failOn = QLatin1String(c.member);

        try {
            excelExport(grid, hooks);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), QStringLiteral("server refused ") + QLatin1String(c.member));
        }

        ASSERT_GE(log().size(), 2);
        // Even on failure the export pumps once and restores the cursor before the error reaches
        // the caller; the gauge is not reset.
        EXPECT_EQ(log().mid(log().size() - 2), (QStringList{QStringLiteral("pump"), QStringLiteral("cursor default")}));
        EXPECT_EQ(gauge.progress(), c.gaugeLeftAt);
        // The workbook is never shown once a call has failed.
        EXPECT_FALSE(log().contains(QStringLiteral("set XL.Visible = true")));
    }
}

// The rows a duplicate check writes: Korean texts, codes with leading zeros, blank rows between.
ResultGrid& koreanGrid(ResultGrid& grid)
{
    grid.reset();
    grid.writeRow({QStringLiteral("00123 중복 rno 77 : 2건"), QString(), QStringLiteral("00042"), QStringLiteral("가나상사"),
                   QStringLiteral("00123"), QStringLiteral("육각 볼트"), QStringLiteral("M8x20"), QString(),
                   QStringLiteral("0007"), QString(), QString()});
    grid.writeRow({QStringLiteral("납품"), QStringLiteral("2024-01-05"), QStringLiteral("00042"), QStringLiteral("가나상사"),
                   QStringLiteral("00123"), QStringLiteral("육각 볼트"), QStringLiteral("M8x20"), QStringLiteral("10"),
                   QStringLiteral("0007"), QStringLiteral("1000.5"), QStringLiteral("100.05")});
    grid.addBlankRow();
    grid.writeRow({QStringLiteral("수정"), QString(), QStringLiteral("01234"), QStringLiteral("(주)다라"),
                   QStringLiteral("000"), QStringLiteral("와셔"), QString(), QString(), QStringLiteral("한국제조")});
    grid.addBlankRow();
    return grid;
}

TEST_F(ExcelExportTest, WorkbookReadsBackAsTheGrid)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Exported files land in the temporary folder; the override is cleared at the end of the test.
    setWorkRootOverride(root.path());
    QStringList opened;
    SpreadsheetDelivery delivery;
    // A fixed clock gives the file name, so a second export within the same second must receive
    // the _2 suffix.
    delivery.clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 0, 1)); };
    // Records the path instead of opening a viewer, and reports success.
    delivery.open = [&opened](const QString& path) {
        opened << path;
        return true;
    };
    const QString given = QDir(root.path()).filePath(QStringLiteral("check.xlsx"));

    struct Case {
        const char* what;
        std::function<void(const ResultGrid&)> run;
        QString file;
    };
    // Each export creates a real xlsx writer in place of the recording server, and that writer
    // delivers its file through delivery.
    hooks.createAutomation = [&](const QString&) { return createXlsxSpreadsheetApplication(delivery); };
    const Case cases[] = {
        {"from the window",
         [&](const ResultGrid& grid) { excelExport(grid, hooks); },
         QDir(root.path()).filePath(QStringLiteral("20240305-090001_export.xlsx"))},
        {"second export, same second",
         [&](const ResultGrid& grid) { excelExport(grid, hooks); },
         QDir(root.path()).filePath(QStringLiteral("20240305-090001_export_2.xlsx"))},
        {"to a given file", [&](const ResultGrid& grid) { exportGridToFile(grid, given); }, given},
    };
    ResultGrid grid;
    koreanGrid(grid);
    ASSERT_EQ(grid.RowCount(), 7);
    const QString columns = QStringLiteral("ABCDEFGHIJK");
    // Outside the text columns E and I, texts that read as numbers arrive as numbers.
    const std::map<QString, QString> numbers = {
        {QStringLiteral("C2"), QStringLiteral("42")},     {QStringLiteral("C3"), QStringLiteral("42")},
        {QStringLiteral("H3"), QStringLiteral("10")},     {QStringLiteral("J3"), QStringLiteral("1000.5")},
        {QStringLiteral("K3"), QStringLiteral("100.05")}, {QStringLiteral("C5"), QStringLiteral("1234")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();

        c.run(grid);

        // Only the export from the window opens the file; exportGridToFile writes it without
        // opening it.
        EXPECT_EQ(opened, c.file == given ? QStringList() : QStringList{c.file});
        ASSERT_TRUE(QFileInfo::exists(c.file));
        const auto sheet = test::readBack(c.file);
        // The loop also reads the row at index RowCount, one past the last grid row.
        for (int row = 0; row <= grid.RowCount(); ++row) {
            for (int col = 0; col < 11; ++col) {
                const QString ref = columns[col] + QString::number(row + 1);
                SCOPED_TRACE(ref.toStdString());
                const QString text = grid.Cells(col, row);
                const auto number = numbers.find(ref);
                EXPECT_EQ(sheet.text(ref), number == numbers.end() ? text : number->second);
                EXPECT_EQ(sheet.isNumber(ref), number != numbers.end());
                const bool textColumn = col == 4 || col == 8;
                // The text format covers all of columns E and I, blank cells included, which is
                // why blanks are checked only in the other columns.
                EXPECT_EQ(sheet.hasTextFormat(ref), textColumn);
                if (!textColumn) {
                    EXPECT_EQ(sheet.has(ref), !text.isEmpty()) << "blank cells stay blank";
                }
            }
        }
        EXPECT_EQ(sheet.text(QStringLiteral("E2")), QStringLiteral("00123"));
        EXPECT_EQ(sheet.text(QStringLiteral("I3")), QStringLiteral("0007"));
        // The selection spans the grid's 7 rows and 11 columns.
        EXPECT_EQ(sheet.selection, QStringLiteral("A1:K7"));
        EXPECT_EQ(sheet.widths.size(), 11u) << "columns fitted";
    }
    setWorkRootOverride(QString());
}

// What openpyxl, a reader we did not write, makes of a workbook: each cell's type and value, its
// number format, and the sheet's print and view settings.
QJsonObject readWithOpenpyxl(const QString& file)
{
    // Prints one JSON object: each non-empty cell keyed by its reference, with Python type name,
    // value and number format, plus the page setup and the frozen-pane cell.
    static const char* const script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
cells = {c.coordinate: [type(c.value).__name__, c.value, c.number_format]
         for row in ws.iter_rows() for c in row if c.value is not None}
print(json.dumps({
    "cells": cells,
    "orientation": ws.page_setup.orientation,
    "paperSize": ws.page_setup.paperSize,
    "fitToPage": ws.sheet_properties.pageSetUpPr.fitToPage,
    "fitToWidth": ws.page_setup.fitToWidth,
    "fitToHeight": ws.page_setup.fitToHeight,
    "printTitleRows": ws.print_title_rows,
    "freezePanes": ws.freeze_panes,
}, ensure_ascii=False))
)";
    // Debian's interpreter, which sees Debian's python3-openpyxl; another python3 on PATH may not.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    // Waits at most 60 seconds, so a hung interpreter fails the test instead of blocking it.
    const bool finished = python.waitForFinished(60000);
    const QString errors = QString::fromUtf8(python.readAllStandardError());
    EXPECT_TRUE(finished && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
        << "/usr/bin/python3 with openpyxl (scripts/bootstrap installs python3-openpyxl): "
        << python.errorString().toStdString() << ' ' << errors.toStdString();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    // On any failure the object may be empty or partial; the caller checks isEmpty before using
    // it.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return json.object();
}

TEST_F(ExcelExportTest, OpenpyxlReadsNumbersTextCodesAndThePrintLayout)
{
    test::TempWorkRoot root;
    ResultGrid grid;
    koreanGrid(grid);
    // Adds a date written without dashes, which arrives as a number, while B3 keeps its dashes and
    // stays text.
    grid.writeRow({QStringLiteral("납품"), QStringLiteral("20240106"), QStringLiteral("00042"), QStringLiteral("가나상사"),
                   QStringLiteral("00123"), QStringLiteral("육각 볼트"), QStringLiteral("M8x20"), QStringLiteral("5"),
                   QStringLiteral("0007"), QStringLiteral("999.5"), QStringLiteral("99.95")});
    const QString file = QDir(root.path()).filePath(QStringLiteral("check.xlsx"));
    exportGridToFile(grid, file);

    const QJsonObject sheet = readWithOpenpyxl(file);
    ASSERT_FALSE(sheet.isEmpty());
    const QJsonObject cells = sheet.value(QLatin1String("cells")).toObject();
    struct Expected {
        const char* ref;
        const char* type;
        QJsonValue value;
        const char* format;
    };
    const Expected expected[] = {
        {"A1", "str", QStringLiteral("구분"), "General"},
        {"E1", "str", QStringLiteral("제품코드"), "@"},
        {"E2", "str", QStringLiteral("00123"), "@"},       // item codes keep their zeros
        {"I3", "str", QStringLiteral("0007"), "@"},        // and so do makers
        {"E5", "str", QStringLiteral("000"), "@"},
        {"C3", "int", 42, "General"},                      // a customer code in a general cell: as Excel
        {"B3", "str", QStringLiteral("2024-01-05"), "General"},
        {"B7", "int", 20240106, "General"},
        {"H3", "int", 10, "General"},
        {"J3", "float", 1000.5, "General"},
        {"K7", "float", 99.95, "General"},
        {"D3", "str", QStringLiteral("가나상사"), "General"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.ref);
        const QJsonArray cell = cells.value(QLatin1String(e.ref)).toArray();
        ASSERT_EQ(cell.size(), 3);
        EXPECT_EQ(cell[0].toString(), QLatin1String(e.type));
        // Comparing QJsonValue also checks the number's value, while cell[0] tells int from float.
        EXPECT_EQ(cell[1], e.value);
        EXPECT_EQ(cell[2].toString(), QLatin1String(e.format));
    }

    // The quantities, prices and taxes add up.
    const auto sum = [&](QChar column) {
        double total = 0;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it.key().front() == column && it.value().toArray()[1].isDouble())
                total += it.value().toArray()[1].toDouble();
        return total;
    };
    EXPECT_DOUBLE_EQ(sum(u'H'), 15);
    EXPECT_DOUBLE_EQ(sum(u'J'), 2000);
    EXPECT_DOUBLE_EQ(sum(u'K'), 200);

    EXPECT_EQ(sheet.value(QLatin1String("orientation")).toString(), QLatin1String("landscape"));
    EXPECT_EQ(sheet.value(QLatin1String("paperSize")).toInt(), 9) << "A4";
    EXPECT_TRUE(sheet.value(QLatin1String("fitToPage")).toBool());
    // The default of 1 makes an absent value count as one page wide.
    EXPECT_EQ(sheet.value(QLatin1String("fitToWidth")).toInt(1), 1) << "one page wide (absent: 1)";
    EXPECT_EQ(sheet.value(QLatin1String("fitToHeight")).toInt(), 0) << "as many pages down as needed";
    // Removing the dollar signs lets both the absolute and the plain form of the row range match.
    EXPECT_EQ(sheet.value(QLatin1String("printTitleRows")).toString().remove(u'$'), QLatin1String("1:1"));
    EXPECT_EQ(sheet.value(QLatin1String("freezePanes")).toString(), QLatin1String("A2"));
}

} // namespace
} // namespace ledora
