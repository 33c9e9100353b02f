// Reading an Excel 97 workbook (through FreeXL) to continue it.
#pragma once

#include <string>

#include "storage/workbook.h"

namespace zerin {

// Reads the one sheet of the Excel file at `path`: its name, its text cells and its numbers
// (whole numbers included). Date and time cells come back as text; formula cells and empty
// texts come back empty. A workbook with more than one sheet is refused rather than cut down
// to its first sheet when it is written back. Throws WorkbookError.
Workbook LoadWorkbookFile(const std::string& path);

// The component's `Read`: replaces the content of `workbook` by its file's content. On failure
// the workbook is left as it was.
void ReadWorkbook(Workbook& workbook);

}  // namespace zerin
