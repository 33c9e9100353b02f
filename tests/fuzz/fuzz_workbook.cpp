// Fuzz target for the workbook reader: any bytes as an .xls file. Reading either gives a
// workbook or raises WorkbookError; a workbook that reads saves and reads back to the same
// cells. FreeXL reads from a path, so each input goes through a temporary file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/workbook_error.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_workbook: %s\n", what);
    std::abort();
  }
}

// A folder of this process's own, removed at exit.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz-workbook-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return fs::path(pattern);
  }();
  return folder;
}

bool SameCells(const zerin::Workbook& a, const zerin::Workbook& b) {
  if (a.lastRow() != b.lastRow() || a.cellCount() != b.cellCount()) return false;
  if (a.sheetName() != b.sheetName()) return false;
  for (int r = 0; r <= a.lastRow(); ++r) {
    const auto cells = a.row(r);
    if (cells.size() != b.row(r).size()) return false;
    for (const zerin::Cell& c : cells)
      if (a.cell(c.col, r) != b.cell(c.col, r)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = (Folder() / "input.xls").string();
  FILE* f = std::fopen(input.c_str(), "wb");
  check(f != nullptr, "cannot write the input file");
  check(std::fwrite(data, 1, size, f) == size, "cannot write the input file");
  std::fclose(f);

  zerin::Workbook wb;
  try {
    wb = zerin::LoadWorkbookFile(input);
  } catch (const zerin::WorkbookError&) {
    return 0;
  }
  const std::string again = (Folder() / "again.xls").string();
  zerin::SaveWorkbookFile(wb, again);
  check(SameCells(wb, zerin::LoadWorkbookFile(again)), "a workbook read back differently");
  return 0;
}
