#include "storage/workbook_writer.h"

#include <array>

#include "storage/atomic_file.h"
#include "storage/biff8_writer.h"
#include "storage/compound_file.h"
#include "storage/workbook_error.h"

namespace zerin {

void SaveWorkbookFile(const Workbook& workbook, const std::string& path) {
  const std::vector<uint8_t> stream = BuildBiff8Stream(workbook);
  const CompoundFileLayout layout = LayoutCompoundFile(stream.size(), u"Workbook");
  const std::array<FilePiece, 4> pieces{{
      {layout.header.data(), layout.header.size()},
      {stream.data(), stream.size()},
      {nullptr, layout.streamPadding},
      {layout.tail.data(), layout.tail.size()},
  }};
  ReplaceFileAtomically(path, pieces, "the workbook");
}

void WriteWorkbook(const Workbook& workbook) {
  if (workbook.fileName().empty()) throw WorkbookError("No workbook file has been chosen.");
  SaveWorkbookFile(workbook, workbook.fileName());
}

}  // namespace zerin
