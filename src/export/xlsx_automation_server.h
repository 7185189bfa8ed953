#pragma once

#include "export/automation.h"

namespace ledora {

// "Excel.Application" where no office suite serves it: the members the export calls, on a workbook
// kept in memory, written as a real .xlsx (with libxlsxwriter) when the application is made visible.
// Every workbook added is written once, the first time the application is visible while it exists.
//
//   Application: WorkBooks, RANGE(ref or range [, ref or range]), Cells(row, col), SELECTION,
//                DisplayAlerts, Visible
//   Workbooks:   Add
//   Range:       NumberFormatLocal, Value, SELECT, COLUMNS
//   Columns:     AUTOFIT
//
// A text assigned to Value becomes a number when it reads as one (readAsNumber), except in a cell
// with the text format "@", as in the real application. AUTOFIT sizes each column to its longest
// text as given within the range, East Asian wide characters such as Hangul counting double.
// Every sheet prints one page wide on A4 landscape with its first row repeated on each page, and
// keeps its first row in view while scrolling.
AutomationObjectPtr createXlsxSpreadsheetApplication(SpreadsheetDelivery delivery);

} // namespace ledora
