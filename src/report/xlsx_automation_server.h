#pragma once

#include "report/automation.h"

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
// Values stay as they are given (strings are not parsed into numbers). AUTOFIT sizes each column to
// its longest text within the range, East Asian wide characters such as Hangul counting double.
AutomationObjectPtr createXlsxSpreadsheetApplication(SpreadsheetDelivery delivery);

} // namespace ledora
