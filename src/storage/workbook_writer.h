// Writing a workbook as an Excel 97 file.
#pragma once

#include <string>

#include "storage/workbook.h"

namespace zerin {

// Writes the whole workbook to `path` in Excel 97 format, replacing the file atomically (see
// atomic_file.h). Throws WorkbookError.
void SaveWorkbookFile(const Workbook& workbook, const std::string& path);

// The component's `Write`: saves to the workbook's own file name.
void WriteWorkbook(const Workbook& workbook);

}  // namespace zerin
