/*
 * Acts as a spreadsheet application in memory: it answers the member names copyGrid uses and
 * writes the result as an .xlsx file with libxlsxwriter. ApplicationObject owns a shared
 * Application with its workbooks, and Workbooks.Add appends the active Workbook. Range, Cells and
 * Selection return RangeObjects that share that Workbook and an Area, so writes through any of
 * them land in the same cell map. Texts entered are read as numbers as readAsNumber decides unless
 * the cell has the text format, Columns.AutoFit records widths, and setting Visible to true writes
 * every workbook not yet delivered to a file. Names are matched without regard to case; unknown
 * members and wrong arguments raise Error.
 */
#include "export/xlsx_automation_server.h"

#include "core/console_operator.h"
#include "core/error.h"
#include "core/work_root.h"
#include "export/number_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <optional>

namespace ledora {

namespace {

constexpr int kMaxRows = LXW_ROW_MAX;
constexpr int kMaxCols = LXW_COL_MAX;

QString prefix() { return QStringLiteral("엑셀 자동화: "); }

// "RANGE", "Range" and "range" all match.
bool same(const QString& name, const char* member)
{
    return name.compare(QLatin1String(member), Qt::CaseInsensitive) == 0;
}

// Rows and columns from 0, both ends included.
struct Area {
    int top = 0, left = 0, bottom = 0, right = 0;

    // The smallest area covering both; uniting E1 (0,4,0,4) with E4 (3,4,3,4) gives (0,4,3,4).
    Area united(const Area& other) const
    {
        return {std::min(top, other.top), std::min(left, other.left), std::max(bottom, other.bottom),
                std::max(right, other.right)};
    }
};

// When number is set, writeXlsx writes it instead of value.
struct Cell {
    Variant value;                 // empty, bool, int or string, as given
    std::optional<double> number;  // what a given text became
    QString numberFormat;
};

bool isTextFormat(const QString& numberFormat) { return numberFormat == QLatin1String("@"); }

// delivered marks a workbook already written, so a later delivery skips it. selection stays unset
// until a Range is selected.
struct Workbook {
    std::map<std::pair<int, int>, Cell> cells;  // by row, then column: the order the file wants
    std::map<int, double> widths;
    std::optional<Area> selection;
    bool delivered = false;
};
using WorkbookPtr = std::shared_ptr<Workbook>;

// The text AutoFit measures: booleans as TRUE or FALSE, integers in decimal, empty cells as
// nothing. A text that became a number is measured as it was typed.
QString cellText(const Variant& value)
{
    switch (value.kind()) {
    case Variant::Kind::Bool: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Variant::Kind::Int: return QString::number(value.toInt());
    case Variant::Kind::String: return value.toString();
    default: return QString();
    }
}

// Code points in the listed ranges count as two columns wide, all others as one.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
        || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF)
        || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6)
        || (c >= 0x20000 && c <= 0x3FFFD);
}

// Counts by code point, so a character outside the basic plane counts once and not once per UTF-16
// unit. A text of three characters with one of them in a wide range measures 4.
int displayWidth(const QString& text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += isWide(c) ? 2 : 1;
    return width;
}

// Reads the letters in base 26 with A as 1: "E" is 5 and "AA" is 26 + 1 = 27. Lower case is
// accepted.
int columnNumber(const QString& letters)
{
    int number = 0;
    for (const QChar c : letters)
        number = number * 26 + (c.toUpper().unicode() - 'A' + 1);
    return number;
}

// "E1", "$E$1" or "A1:K40".
Area parseReference(const QString& reference)
{
    // Dollar signs are allowed and ignored. With two corners the result is their union, so
    // "K40:A1" gives the same area as "A1:K40": rows 0..39, columns 0..10. A corner outside
    // 1..kMaxRows or 1..kMaxCols raises Error.
    static const QRegularExpression pattern(
        QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?(\\d{1,7})(?::\\$?([A-Za-z]{1,3})\\$?(\\d{1,7}))?$"));
    const QRegularExpressionMatch match = pattern.match(reference.trimmed());
    const auto invalid = [&] { return Error(prefix() + QStringLiteral("셀 주소가 잘못되었습니다: %1").arg(reference)); };
    if (!match.hasMatch())
        throw invalid();
    const auto corner = [&](int letters, int digits) {
        const int col = columnNumber(match.captured(letters));
        const int row = match.captured(digits).toInt();
        if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
            throw invalid();
        return Area{row - 1, col - 1, row - 1, col - 1};
    };
    const Area first = corner(1, 2);
    return match.hasCaptured(3) ? first.united(corner(3, 4)) : first;
}

[[noreturn]] void wrongArguments(const QString& member)
{
    throw Error(prefix() + QStringLiteral("'%1'의 인수가 맞지 않습니다").arg(member));
}

class ServerObject : public AutomationObject {
public:
    // A call is a get whose result is dropped, so Select and AutoFit work either way. set raises
    // Error for every member unless a subclass overrides it.
    void call(const QString& name, const VariantList& args) override { get(name, args); }
    void set(const QString& name, const Variant&) override { unknown(name); }

protected:
    virtual QString typeName() const = 0;

    [[noreturn]] void unknown(const QString& name) const
    {
        throw Error(prefix() + QStringLiteral("%1 개체에 '%2' 멤버가 없습니다").arg(typeName(), name));
    }
};

class ColumnsObject : public ServerObject {
public:
    ColumnsObject(WorkbookPtr book, Area area) : book_(std::move(book)), area_(area) {}

    Variant get(const QString& name, const VariantList& args) override
    {
        if (!same(name, "AutoFit"))
            unknown(name);
        if (!args.empty())
            wrongArguments(name);
        // Fits to the texts there now, as the real application does: later writes keep the width.
        for (int col = area_.left; col <= area_.right; ++col) {
            // Only cells present in the map are measured. A column whose texts are all empty has
            // its width entry removed, leaving the default width.
            int widest = 0;
            for (int row = area_.top; row <= area_.bottom; ++row) {
                const auto found = book_->cells.find({row, col});
                if (found != book_->cells.end())
                    widest = std::max(widest, displayWidth(cellText(found->second.value)));
            }
            if (widest > 0)
                book_->widths[col] = widest + 1;  // one character of margin
            else
                book_->widths.erase(col);
        }
        return Variant();
    }

protected:
    QString typeName() const override { return QStringLiteral("Columns"); }

private:
    WorkbookPtr book_;
    Area area_;
};

class RangeObject : public ServerObject {
public:
    RangeObject(WorkbookPtr book, Area area) : book_(std::move(book)), area_(area) {}

    const WorkbookPtr& book() const { return book_; }
    const Area& area() const { return area_; }

    Variant get(const QString& name, const VariantList& args) override
    {
        if (!args.empty())
            wrongArguments(name);
        // Select records this area as the workbook's selection and returns true. Columns hands out
        // a ColumnsObject over the same area.
        if (same(name, "Select")) {
            book_->selection = area_;
            return Variant(true);
        }
        if (same(name, "Columns"))
            return Variant(AutomationObjectPtr(std::make_shared<ColumnsObject>(book_, area_)));
        unknown(name);
    }

    void set(const QString& name, const Variant& value) override
    {
        // Sets the format of every cell in the area, adding map entries for cells never written,
        // so writeXlsx keeps the format on blank cells too. Values already there are not read
        // again.
        if (same(name, "NumberFormatLocal")) {
            const QString format = value.toString();
            forEachCell([&](int, int, Cell& cell) { cell.numberFormat = format; });
        } else if (same(name, "Value")) {
            setValue(name, value);
        } else {
            unknown(name);
        }
    }

protected:
    QString typeName() const override { return QStringLiteral("Range"); }

private:
    template <typename F>
    void forEachCell(F&& f)
    {
        // Passes the row and column offsets from the area's top-left corner along with the cell.
        // operator[] inserts an empty Cell for any position not yet in the map.
        for (int row = area_.top; row <= area_.bottom; ++row)
            for (int col = area_.left; col <= area_.right; ++col)
                f(row - area_.top, col - area_.left, book_->cells[{row, col}]);
    }

    // Objects and arrays cannot go into a single cell and raise Error.
    static Variant cellValue(const QString& member, const Variant& value)
    {
        switch (value.kind()) {
        case Variant::Kind::Object:
        case Variant::Kind::Array: wrongArguments(member);
        case Variant::Kind::String:
            if (value.toString().isEmpty())
                return Variant();  // an empty text leaves an empty cell
            return value;
        default: return value;
        }
    }

    // As the real application: a text that reads as a number becomes one, unless the cell has the
    // text format; a general cell also takes the format the text was written in ("1,000").
    static void enter(Cell& cell, const Variant& value)
    {
        // Replaces the value and forgets any earlier number. A cell that already has a format
        // keeps it, so "1,000" entered under "0%" becomes 1000 shown as "0%".
        cell.value = value;
        cell.number.reset();
        if (value.kind() != Variant::Kind::String || isTextFormat(cell.numberFormat))
            return;
        if (const std::optional<NumberEntry> entry = readAsNumber(value.toString())) {
            cell.number = entry->value;
            if (cell.numberFormat.isEmpty())
                cell.numberFormat = entry->numberFormat;
        }
    }

    void setValue(const QString& member, const Variant& value)
    {
        // A single value fills every cell of the area.
        if (value.kind() != Variant::Kind::Array) {
            const Variant stored = cellValue(member, value);
            forEachCell([&](int, int, Cell& cell) { enter(cell, stored); });
            return;
        }
        // Cells beyond the array get #N/A, as in the real application.
        const VariantArray& array = *value.toArray();
        // Array elements map to cells by offset. For a 3 x 3 area and a 2 x 2 array, the third row
        // and third column get the text "#N/A", which readAsNumber leaves as text.
        forEachCell([&](int row, int col, Cell& cell) {
            enter(cell, row < array.rows && col < array.cols ? cellValue(member, array.at(row, col))
                                                             : Variant(QStringLiteral("#N/A")));
        });
    }

    WorkbookPtr book_;
    Area area_;
};

class WorkbookObject : public ServerObject {
public:
    // Add returns this object only so that the call has an object result; every get on it raises
    // Error.
    Variant get(const QString& name, const VariantList&) override { unknown(name); }

protected:
    QString typeName() const override { return QStringLiteral("Workbook"); }
};

// books grows by one with each Workbooks.Add. visible and displayAlerts only record what was set.
struct Application {
    SpreadsheetDelivery delivery;
    std::vector<WorkbookPtr> books;  // the last one is the active one
    bool visible = false;
    bool displayAlerts = true;
};

class WorkbooksObject : public ServerObject {
public:
    explicit WorkbooksObject(std::shared_ptr<Application> app) : app_(std::move(app)) {}

    Variant get(const QString& name, const VariantList& args) override
    {
        if (!same(name, "Add"))
            unknown(name);
        if (!args.empty())
            wrongArguments(name);
        // Being last makes the new workbook the active one.
        app_->books.push_back(std::make_shared<Workbook>());
        return Variant(AutomationObjectPtr(std::make_shared<WorkbookObject>()));
    }

protected:
    QString typeName() const override { return QStringLiteral("Workbooks"); }

private:
    std::shared_ptr<Application> app_;
};

// Reserves "<stem>.xlsx", else "<stem>_2.xlsx", "<stem>_3.xlsx" ...: never an existing file.
QString reserveFileName(const QString& folder, const QString& stem)
{
    // NewOnly creates the file only if the name is free, so the empty file left behind holds the
    // name until writeXlsx writes over it. A failed open on a name that exists moves on to the
    // next number; one on a missing name raises Error. With report.xlsx and report_2.xlsx taken,
    // report_3.xlsx is returned.
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("작업 폴더가 없습니다: %1").arg(QDir::toNativeSeparators(folder)));
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem + QStringLiteral(".xlsx") : QStringLiteral("%1_%2.xlsx").arg(stem).arg(n);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!file.exists())
            throw Error(QStringLiteral("엑셀 파일을 만들 수 없습니다: %1 (%2)")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

void writeXlsx(const Workbook& book, const QString& path)
{
    const auto failed = [&](lxw_error error) {
        return Error(QStringLiteral("엑셀 파일을 쓸 수 없습니다: %1 (%2)")
                         .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
    };
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        throw failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // formats caches one lxw_format per distinct format string, owned by the workbook. An empty
    // format gives null, which leaves the cell in the general format.
    std::map<QString, lxw_format*> formats;
    const auto formatFor = [&](const QString& numberFormat) -> lxw_format* {
        if (numberFormat.isEmpty())
            return nullptr;
        lxw_format*& format = formats[numberFormat];
        if (!format) {
            format = workbook_add_format(workbook);
            // Built-in formats by their number, as the application saves them, not as custom copies.
            static const std::map<QString, uint8_t> builtIn = {
                {QStringLiteral("#,##0"), 3}, {QStringLiteral("#,##0.00"), 4}, {QStringLiteral("0%"), 9},
                {QStringLiteral("0.00%"), 10}, {QStringLiteral("0.00E+00"), 11}, {QStringLiteral("@"), 49}};
            const auto found = builtIn.find(numberFormat);
            if (found != builtIn.end())
                format_set_num_format_index(format, found->second);
            else
                format_set_num_format(format, numberFormat.toUtf8().constData());
        }
        return format;
    };

    // Cells are visited in map order, row by row, and writing stops at the first error.
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (auto it = book.cells.begin(); error == LXW_NO_ERROR && it != book.cells.end(); ++it) {
        const auto row = static_cast<lxw_row_t>(it->first.first);
        const auto col = static_cast<lxw_col_t>(it->first.second);
        const Variant& value = it->second.value;
        lxw_format* format = formatFor(it->second.numberFormat);
        // A text that became a number is written as that number. Otherwise the given kind decides,
        // and an empty cell without a format is not written at all.
        if (it->second.number) {
            error = worksheet_write_number(sheet, row, col, *it->second.number, format);
            continue;
        }
        switch (value.kind()) {
        case Variant::Kind::Bool: error = worksheet_write_boolean(sheet, row, col, value.toBool(), format); break;
        case Variant::Kind::Int: error = worksheet_write_number(sheet, row, col, value.toInt(), format); break;
        case Variant::Kind::String:
            error = worksheet_write_string(sheet, row, col, value.toString().toUtf8().constData(), format);
            break;
        default:
            if (format)  // keeps the format on an empty cell
                error = worksheet_write_blank(sheet, row, col, format);
        }
    }
    // Widths are set only for the columns AutoFit gave one to.
    for (auto it = book.widths.begin(); error == LXW_NO_ERROR && it != book.widths.end(); ++it) {
        const auto col = static_cast<lxw_col_t>(it->first);
        error = worksheet_set_column(sheet, col, col, it->second, nullptr);
    }
    if (error == LXW_NO_ERROR) {
        // One page wide on A4 landscape, as many pages down as it takes, each with the title row;
        // on screen the title row stays while the rows scroll.
        worksheet_set_landscape(sheet);
        worksheet_set_paper(sheet, 9);
        worksheet_fit_to_pages(sheet, 1, 0);
        worksheet_freeze_panes(sheet, 1, 0);
        error = worksheet_repeat_rows(sheet, 0, 0);
    }
    // After an earlier error the workbook is freed without being written, and the Error names the
    // file and the library's reason.
    if (error != LXW_NO_ERROR) {
        lxw_workbook_free(workbook);
        throw failed(error);
    }
    if (book.selection)
        worksheet_set_selection(sheet, static_cast<lxw_row_t>(book.selection->top),
                                static_cast<lxw_col_t>(book.selection->left),
                                static_cast<lxw_row_t>(book.selection->bottom),
                                static_cast<lxw_col_t>(book.selection->right));
    // workbook_close writes the file and frees the workbook, so nothing is freed after it.
    error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw failed(error);
}

// fileUsed_ lives here rather than in Application. It records whether delivery.file has been
// written once.
class ApplicationObject : public ServerObject {
public:
    explicit ApplicationObject(SpreadsheetDelivery delivery) : app_(std::make_shared<Application>())
    {
        app_->delivery = std::move(delivery);
    }

    Variant get(const QString& name, const VariantList& args) override
    {
        if (same(name, "Workbooks")) {
            if (!args.empty())
                wrongArguments(name);
            return Variant(AutomationObjectPtr(std::make_shared<WorkbooksObject>(app_)));
        }
        if (same(name, "Range"))
            return range(name, args);
        if (same(name, "Cells"))
            return cells(name, args);
        if (same(name, "Selection")) {
            if (!args.empty())
                wrongArguments(name);
            const WorkbookPtr& book = activeBook(name);
            return rangeObject(book, book->selection.value_or(Area{}));  // A1 until something is selected
        }
        if (same(name, "Visible"))
            return Variant(app_->visible);
        if (same(name, "DisplayAlerts"))
            return Variant(app_->displayAlerts);
        unknown(name);
    }

    void set(const QString& name, const Variant& value) override
    {
        if (same(name, "DisplayAlerts")) {
            app_->displayAlerts = value.toBool();
        } else if (same(name, "Visible")) {
            // deliver runs before visible changes, so when writing fails Visible stays false and
            // the error propagates. Setting Visible to true again delivers only the workbooks not
            // yet written.
            if (value.toBool())
                deliver();
            app_->visible = value.toBool();
        } else {
            unknown(name);
        }
    }

protected:
    QString typeName() const override { return QStringLiteral("Application"); }

private:
    // The last workbook added. member names the caller in the Error raised when none is open.
    const WorkbookPtr& activeBook(const QString& member) const
    {
        if (app_->books.empty())
            throw Error(prefix() + QStringLiteral("열린 통합 문서가 없습니다 ('%1')").arg(member));
        return app_->books.back();
    }

    static Variant rangeObject(const WorkbookPtr& book, Area area)
    {
        return Variant(AutomationObjectPtr(std::make_shared<RangeObject>(book, area)));
    }

    // Takes exactly two Int arguments, row then column, counted from 1, and returns a one-cell
    // range: Cells(3, 2) is row 2, column 1 counted from 0.
    Variant cells(const QString& member, const VariantList& args) const
    {
        if (args.size() != 2 || args[0].kind() != Variant::Kind::Int || args[1].kind() != Variant::Kind::Int)
            wrongArguments(member);
        const int row = args[0].toInt();
        const int col = args[1].toInt();
        if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
            throw Error(prefix() + QStringLiteral("셀 위치가 잘못되었습니다: %1(%2, %3)").arg(member).arg(row).arg(col));
        return rangeObject(activeBook(member), Area{row - 1, col - 1, row - 1, col - 1});
    }

    // Takes one or two arguments, each a reference text or a RangeObject of the active workbook,
    // and unites them. Range(Cells(1,1), Cells(3,4)) covers rows 0..2 and columns 0..3.
    Variant range(const QString& member, const VariantList& args) const
    {
        if (args.empty() || args.size() > 2)
            wrongArguments(member);
        const WorkbookPtr& book = activeBook(member);
        std::optional<Area> area;
        for (const Variant& arg : args) {
            Area part;
            if (arg.kind() == Variant::Kind::String) {
                part = parseReference(arg.toString());
            } else if (arg.kind() == Variant::Kind::Object) {
                const auto other = std::dynamic_pointer_cast<RangeObject>(arg.toObject());
                if (!other || other->book() != book)
                    wrongArguments(member);
                part = other->area();
            } else {
                wrongArguments(member);
            }
            area = area ? area->united(part) : part;
        }
        return rangeObject(book, *area);
    }

    void deliver()
    {
        const SpreadsheetDelivery& delivery = app_->delivery;
        // Without a file, each workbook gets a timestamped name reserved in workRoot and is then
        // shown. With a file, the first workbook goes to that name itself and any later one to a
        // reserved name beside it with the same stem, as out.xlsx and then out_2.xlsx.
        for (const WorkbookPtr& book : app_->books) {
            if (book->delivered)
                continue;
            QString path;
            if (delivery.file.isEmpty()) {
                path = reserveFileName(workRoot(), delivery.clock().toString(QStringLiteral("yyyyMMdd-HHmmss_'export'")));
            } else if (!fileUsed_) {
                path = delivery.file;
                fileUsed_ = true;
            } else {
                const QFileInfo file(delivery.file);
                path = reserveFileName(file.absolutePath(), file.completeBaseName());
            }
            // On a failure the workbook stays undelivered and the workbooks after it are not
            // tried, so a later delivery attempts them again.
            try {
                writeXlsx(*book, path);
            } catch (const Error&) {
                if (path != delivery.file)
                    QFile::remove(path);  // the name we reserved does not stay behind empty
                throw;
            }
            book->delivered = true;
            if (delivery.file.isEmpty())
                show(path);
        }
    }

    // A true return from delivery.open means the file was opened. Otherwise the operator is told
    // the application is missing, with the path, through delivery.dialogs or the console.
    void show(const QString& path) const
    {
        const SpreadsheetDelivery& delivery = app_->delivery;
        if (delivery.open && delivery.open(path))
            return;
        const QString message =
            spreadsheetMissingText() + QStringLiteral("\n파일은 여기에 있습니다: ") + QDir::toNativeSeparators(path);
        if (delivery.dialogs) {
            delivery.dialogs->error(message, spreadsheetMissingCaption());
            return;
        }
        ConsoleOperator console;
        console.error(message, spreadsheetMissingCaption());
    }

    std::shared_ptr<Application> app_;
    bool fileUsed_ = false;
};

} // namespace

// Each call builds a separate Application with no workbooks.
AutomationObjectPtr createXlsxSpreadsheetApplication(SpreadsheetDelivery delivery)
{
    return std::make_shared<ApplicationObject>(std::move(delivery));
}

} // namespace ledora
