#include "storage/workbook_reader.h"

#include <freexl.h>

#include <memory>

#include "storage/workbook_error.h"
#include "storage/workbook_guard.h"
#include "storage/workbook_text.h"

namespace zerin {

namespace {

struct Closer {
  void operator()(const void* handle) const { freexl_close(handle); }
};
using Handle = std::unique_ptr<const void, Closer>;

std::string Reason(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file does not exist or cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "it is too large to read";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
      return "it is not an Excel 97 workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "it holds no workbook";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      return "it holds text that cannot be read";
    default:
      return "it is damaged or not an Excel 97 workbook (FreeXL error " + std::to_string(code) +
             ")";
  }
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw WorkbookError("Cannot read the workbook \"" + path + "\": " + reason + ".");
}

void Check(int code, const std::string& path) {
  if (code != FREEXL_OK) Fail(path, Reason(code));
}

// Refuses a workbook protected by a password and one that does not hold exactly one sheet.
void CheckOneSheet(const void* raw, const std::string& path) {
  unsigned int info = 0;
  Check(freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info), path);
  if (info == FREEXL_BIFF_OBFUSCATED) Fail(path, "it is protected by a password");
  Check(freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &info), path);
  if (info == 0) Fail(path, "it holds no sheet");
  if (info > 1)
    Fail(path, "it holds " + std::to_string(info) +
                   " sheets, and only a workbook with one sheet can be continued without loss");
}

// The sheet's name, where it is one a sheet may have.
void ReadSheetName(const void* raw, Workbook& wb) {
  const char* name = nullptr;
  if (freexl_get_worksheet_name(raw, 0, &name) == FREEXL_OK && name != nullptr) {
    try {
      wb.setSheetName(name);
    } catch (const WorkbookError&) {
      // keep the default name
    }
  }
}

// One cell of the active sheet: a number, a text, or nothing for an empty cell.
void ReadCell(const void* raw, unsigned int r, unsigned short c, Workbook& wb,
              const std::string& path) {
  FreeXL_CellValue value;
  Check(freexl_get_cell_value(raw, r, c, &value), path);
  const int col = c;
  const int row = static_cast<int>(r);
  switch (value.type) {
    case FREEXL_CELL_INT:
      wb.setNumber(col, row, value.value.int_value);
      break;
    case FREEXL_CELL_DOUBLE:
      wb.setNumber(col, row, value.value.double_value);
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (value.value.text_value == nullptr) break;
      if (Utf16Length(value.value.text_value) > kXlsMaxText)
        Fail(path, "the text of cell " + CellName(col, row) + " is longer than " +
                       std::to_string(kXlsMaxText) + " characters");
      wb.setText(col, row, value.value.text_value);
      break;
    default:
      break;  // empty
  }
}

}  // namespace

Workbook LoadWorkbookFile(const std::string& path) {
  if (path.empty()) throw WorkbookError("No workbook file has been chosen.");
  if (const std::string refused = CheckBeforeFreeXl(path); !refused.empty()) Fail(path, refused);
  const void* raw = nullptr;
  const int opened = freexl_open(path.c_str(), &raw);
  Handle handle(raw);
  Check(opened, path);
  CheckOneSheet(raw, path);

  Workbook wb;
  ReadSheetName(raw, wb);
  Check(freexl_select_active_worksheet(raw, 0), path);
  unsigned int rows = 0;
  unsigned short columns = 0;
  Check(freexl_worksheet_dimensions(raw, &rows, &columns), path);
  if (rows > static_cast<unsigned>(kXlsRows) || columns > kXlsColumns)
    Fail(path, "its sheet is larger than an Excel 97 sheet");

  for (unsigned int r = 0; r < rows; ++r)
    for (unsigned short c = 0; c < columns; ++c) ReadCell(raw, r, c, wb, path);
  return wb;
}

void ReadWorkbook(Workbook& workbook) {
  Workbook read = LoadWorkbookFile(workbook.fileName());
  read.setFileName(workbook.fileName());
  workbook = std::move(read);
}

}  // namespace zerin
