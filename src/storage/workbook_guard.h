// Checks, before FreeXL opens a file, the parts of an Excel file that FreeXL trusts without
// checking them itself (string lengths against their records, directory entry names, the
// allocation chains), so that a damaged or hostile file is refused with a reason instead of
// making FreeXL read outside its buffers or stop early without saying so.
#pragma once

#include <string>

namespace zerin {

// Empty when FreeXL may open the file; otherwise the reason it may not, worded for the
// operator ("it is damaged (...)").
std::string CheckBeforeFreeXl(const std::string& path);

// The first cell of the workbook at `path` whose content would not survive being read and
// written again (a formula, a true/false or error value, rich text, a cell comment, a link),
// worded for the operator ("cell B2 holds a formula"); empty when there is none or the file
// cannot be read (reading it then says why).
std::string CellNotCarried(const std::string& path);

}  // namespace zerin
