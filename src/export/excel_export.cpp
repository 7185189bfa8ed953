/*
 * Copies a ResultGrid into a spreadsheet through the AutomationObject interface, so the same steps
 * drive whatever server the hooks or createAutomationObject supply. excelExport wraps the optional
 * hooks in Window, creates the application and hands it to copyGrid. copyGrid adds a workbook,
 * marks two columns as text, writes the whole grid as one array, autofits the columns and finally
 * makes the application visible. exportGridToFile reuses excelExport with a creation hook that
 * builds the xlsx server for a given file, plus an operator that turns errors into exceptions.
 * checkExportFile screens the target name beforehand.
 */
#include "export/excel_export.h"

#include "core/console_operator.h"
#include "core/error.h"
#include "core/progress_sink.h"
#include "report/result_grid.h"
#include "export/xlsx_automation_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ledora {

namespace {

// Window holds a reference to the hooks, so it must not outlive them. Each member does nothing
// when its hook is unset, except error, which falls back to the console, and create, which falls
// back to createAutomationObject and turns a null result into Error.
class Window {
public:
    explicit Window(const ExcelExportHooks& hooks) : hooks_(hooks) {}

    void cursorBusy(bool busy) const
    {
        if (hooks_.setCursorBusy)
            hooks_.setCursorBusy(busy);
    }
    void processEvents() const
    {
        if (hooks_.processEvents)
            hooks_.processEvents();
    }
    void error(const QString& text, const QString& caption) const
    {
        if (hooks_.dialogs) {
            hooks_.dialogs->error(text, caption);
            return;
        }
        ConsoleOperator console;
        console.error(text, caption);
    }
    void gaugeMax(int max) const
    {
        if (hooks_.progress)
            hooks_.progress->setMaxValue(max);
    }
    void gauge(int position) const
    {
        if (hooks_.progress)
            hooks_.progress->setProgress(position);
    }
    AutomationObjectPtr create(const QString& className) const
    {
        AutomationObjectPtr object =
            hooks_.createAutomation ? hooks_.createAutomation(className) : createAutomationObject(className);
        if (!object)
            throw Error(QStringLiteral("자동화 클래스를 만들 수 없습니다: %1").arg(className));
        return object;
    }

private:
    const ExcelExportHooks& hooks_;
};

// Reads a member and takes its result as an object, for chains such as Selection.Columns.
AutomationObjectPtr read(const AutomationObjectPtr& object, const QString& member, const VariantList& args = {})
{
    return object->get(member, args).toObject();
}

void copyGrid(const ResultGrid& sdg_excel, const Window& window, const AutomationObjectPtr& XL)
{
    const QString textFormat = QStringLiteral("@");
    // Add must come first: the Range and Cells calls below act on the active workbook, and the
    // xlsx server raises Error when none is open.
    read(XL, QStringLiteral("WorkBooks"))->get(QStringLiteral("Add"));  // the new workbook is the active one
    read(XL, QStringLiteral("RANGE"), {QStringLiteral("E1"), QStringLiteral("E%1").arg(sdg_excel.RowCount() + 1)})
        ->set(QStringLiteral("NumberFormatLocal"), textFormat);
    read(XL, QStringLiteral("RANGE"), {QStringLiteral("I1"), QStringLiteral("I%1").arg(sdg_excel.RowCount() + 1)})
        ->set(QStringLiteral("NumberFormatLocal"), textFormat);

    // The grid's Cells takes the column first, while the array takes the row first. Events are
    // processed after every cell, and the gauge moves once per row, with i equal to Row.
    auto ArrV = std::make_shared<VariantArray>(sdg_excel.RowCount(), sdg_excel.ColCount());
    int i = 0;
    for (int Row = 0; Row < sdg_excel.RowCount(); ++Row) {
        for (int Col = 0; Col < sdg_excel.ColCount(); ++Col) {
            window.processEvents();
            ArrV->at(Row, Col) = sdg_excel.Cells(Col, Row);
        }
        window.gauge(i);
        window.processEvents();
        ++i;
    }

    {
        // The whole array goes in with one Value put over Cells(1,1) to Cells(RowCount, ColCount).
        // On the xlsx server, a grid with no rows or no columns makes Cells raise Error, because
        // positions start at 1.
        const Variant last = XL->get(QStringLiteral("Cells"), {sdg_excel.RowCount(), sdg_excel.ColCount()});
        const Variant first = XL->get(QStringLiteral("Cells"), {1, 1});
        read(XL, QStringLiteral("Range"), {first, last})->set(QStringLiteral("Value"), ArrV);
    }
    {
        const Variant last = XL->get(QStringLiteral("CELLS"), {sdg_excel.RowCount(), sdg_excel.ColCount()});
        const Variant first = XL->get(QStringLiteral("CELLS"), {1, 1});
        // Selecting the filled block makes Selection.Columns below refer to it, so AutoFit sizes
        // those columns to the texts already written.
        read(XL, QStringLiteral("RANGE"), {first, last})->call(QStringLiteral("SELECT"));
    }
    read(read(XL, QStringLiteral("SELECTION")), QStringLiteral("COLUMNS"))->call(QStringLiteral("AUTOFIT"));
    XL->set(QStringLiteral("DisplayAlerts"), false);
    // Visible comes last because the xlsx server writes its file when Visible becomes true.
    // Anything set afterwards would not reach the file.
    XL->set(QStringLiteral("Visible"), true);
}

} // namespace

void excelExport(const ResultGrid& sdg_excel, const ExcelExportHooks& hooks)
{
    const Window window(hooks);
    window.cursorBusy(true);
    AutomationObjectPtr XL;
    try {
        XL = window.create(QStringLiteral("Excel.Application"));
    } catch (...) {
        // Whatever kept the application from starting, the operator is told to install it.
        window.error(spreadsheetMissingText(), spreadsheetMissingCaption());
        window.cursorBusy(false);
        return;
    }

    // The gauge spans one step per row and starts at 1 before copying begins.
    window.gaugeMax(sdg_excel.RowCount());
    window.gauge(1);
    window.processEvents();
    try {
        copyGrid(sdg_excel, window, XL);
    } catch (...) {
        window.processEvents();
        window.cursorBusy(false);
        throw;
    }
    window.processEvents();
    window.cursorBusy(false);
    window.gauge(0);
}

namespace {

// Our own server always starts; should it not, the command line must fail, not just print.
class FailOnError : public Operator {
public:
    void error(const QString& text, const QString&) override { throw Error(text); }
    void tell(const QString& text, const QString& caption) override { console_.tell(text, caption); }
    bool ask(const QString& question, const QString& caption) override { return console_.ask(question, caption); }

private:
    ConsoleOperator console_;
};

} // namespace

void exportGridToFile(const ResultGrid& sdg_excel, const QString& file, ProgressSink* progress)
{
    // With FailOnError as dialogs, the message Window::error gives when the application cannot be
    // created becomes a thrown Error, so here excelExport does raise.
    FailOnError dialogs;
    ExcelExportHooks hooks;
    hooks.progress = progress;
    hooks.dialogs = &dialogs;
    // The lambda ignores the class name and captures file by reference, which holds because
    // excelExport finishes before this function returns. With a file set, the server writes there
    // and shows nothing.
    hooks.createAutomation = [&file](const QString&) {
        SpreadsheetDelivery delivery;
        delivery.file = file;
        return createXlsxSpreadsheetApplication(delivery);
    };
    excelExport(sdg_excel, hooks);
}

void checkExportFile(const QString& file)
{
    const auto refuse = [&](const QString& why) {
        return Error(QStringLiteral("엑셀 파일로 쓸 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(file), why));
    };
    // The folder must exist and be writable first. A name that neither exists nor is a link counts
    // as free. isSymLink is tested on its own so that a dangling link, for which exists is false,
    // is not taken as free.
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        throw refuse(QStringLiteral("폴더 %1이 없습니다").arg(QDir::toNativeSeparators(folder.filePath())));
    if (!folder.isWritable())
        throw refuse(QStringLiteral("폴더 %1에 쓸 수 없습니다").arg(QDir::toNativeSeparators(folder.filePath())));
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isSymLink() || !info.isFile())
        throw refuse(QStringLiteral("일반 파일이 아닙니다"));
    // A workbook is a zip archive; whatever else the name holds is not ours to write over.
    QFile existing(file);
    if (!existing.open(QIODevice::ReadOnly))
        throw refuse(existing.errorString());
    // Only the first four bytes are compared, so an empty or shorter file is refused as well.
    if (existing.read(4) != QByteArrayLiteral("PK\x03\x04"))
        throw refuse(QStringLiteral("엑셀 통합 문서가 아닌 파일이 있습니다"));
    if (!info.isWritable())
        throw refuse(QStringLiteral("파일에 쓸 수 없습니다"));
}

} // namespace ledora
