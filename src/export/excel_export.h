#pragma once

#include "export/automation.h"

#include <QString>
#include <functional>

namespace ledora {

class Operator;
class ProgressSink;
class ResultGrid;

// What the export needs of the window. Unset members do nothing, except: no dialogs tells the
// operator on the console, no createAutomation uses createAutomationObject.
struct ExcelExportHooks {
    std::function<void(bool busy)> setCursorBusy;  // hourglass, or back to the default cursor
    std::function<void()> processEvents;
    Operator* dialogs = nullptr;
    ProgressSink* progress = nullptr;  // Gauge1
    std::function<AutomationObjectPtr(const QString& className)> createAutomation;
};

// TForm1.excel_function: copies the whole grid into a new workbook of "Excel.Application" and shows
// it. When the application cannot be created the operator gets a message box and nothing is raised;
// any later failure restores the cursor and leaves as ledora::Error. The grid is only read.
void excelExport(const ResultGrid& sdg_excel, const ExcelExportHooks& hooks);

// The same export into FILE through our own spreadsheet server, on every platform; the file is not
// opened. For the command line.
void exportGridToFile(const ResultGrid& sdg_excel, const QString& file, ProgressSink* progress = nullptr);

// Whether exportGridToFile can write FILE, asked before a job changes anything: its folder exists and
// may be written, and the name is free or holds a workbook (an .xlsx, which the export replaces).
// Anything else by that name (a folder, a link, another kind of file) is refused and left as
// it is. Throws ledora::Error naming the file and why.
void checkExportFile(const QString& file);

} // namespace ledora
