#include "storage/biff8_writer.h"

#include <algorithm>
#include <limits>

#include "storage/biff8_bytes.h"
#include "storage/biff8_sst.h"
#include "storage/workbook_text.h"

namespace zerin {

namespace {

enum : uint16_t {
  kBof = 0x0809,
  kEof = 0x000A,
  kInterfaceHdr = 0x00E1,
  kMms = 0x00C1,
  kInterfaceEnd = 0x00E2,
  kCodePage = 0x0042,
  kWindow1 = 0x003D,
  kDateMode = 0x0022,
  kFont = 0x0031,
  kXf = 0x00E0,
  kStyle = 0x0293,
  kBoundSheet = 0x0085,
  kDefColWidth = 0x0055,
  kDimensions = 0x0200,
  kNumber = 0x0203,
  kLabelSst = 0x00FD,
  kWindow2 = 0x023E,
};

constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofSheet = 0x0010;
constexpr uint16_t kCellXf = 15;  // the default cell format: General, font 0

void Bof(BiffBytes& out, uint16_t kind) {
  const size_t r = out.beginRecord(kBof);
  out.u16(0x0600);  // BIFF8
  out.u16(kind);
  out.u16(0x0DBB);  // build
  out.u16(0x07CC);  // year
  out.u32(0);       // file history
  out.u32(0x0006);  // lowest version that can read the file: Excel 97
  out.endRecord(r);
}

void Simple(BiffBytes& out, uint16_t type, std::initializer_list<uint16_t> words) {
  const size_t r = out.beginRecord(type);
  for (uint16_t w : words) out.u16(w);
  out.endRecord(r);
}

void Font(BiffBytes& out) {
  const size_t r = out.beginRecord(kFont);
  out.u16(200);     // 10 pt in twips
  out.u16(0);       // no attributes
  out.u16(0x7FFF);  // automatic colour
  out.u16(400);     // normal weight
  out.u16(0);       // no super/subscript
  out.u8(0);        // no underline
  out.u8(0);        // family
  out.u8(0);        // character set
  out.u8(0);
  out.u8(5);  // name: 5 Latin-1 characters
  out.u8(0);
  out.raw("Arial", 5);
  out.endRecord(r);
}

void Xf(BiffBytes& out, uint16_t font, bool style, uint8_t usedAttributes) {
  const size_t r = out.beginRecord(kXf);
  out.u16(font);
  out.u16(0);                        // number format 0: General
  out.u16(style ? 0xFFF5 : 0x0001);  // locked; a style XF has no parent, a cell XF has XF 0
  out.u8(0x20);                      // aligned bottom
  out.u8(0);                         // no rotation
  out.u8(0);                         // no indent
  out.u8(usedAttributes);
  out.u32(0);       // no borders
  out.u32(0);       // border colours
  out.u16(0x20C0);  // pattern colours: automatic
  out.endRecord(r);
}

// Short unicode string with an 8-bit length (sheet names).
void ShortString(BiffBytes& out, const std::u16string& s) {
  const bool latin1 = std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
  out.u8(static_cast<uint8_t>(s.size()));
  out.u8(latin1 ? 0 : 1);
  for (char16_t c : s) {
    if (latin1)
      out.u8(static_cast<uint8_t>(c));
    else
      out.u16(static_cast<uint16_t>(c));
  }
}

// Gives each text used by a cell its index in the shared string table, in order of first use.
struct SharedStrings {
  std::vector<uint32_t> index;  // by workbook text id; kNone when unused
  std::vector<std::u16string> strings;
  uint32_t references = 0;
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  explicit SharedStrings(const Workbook& wb) : index(wb.textCount(), kNone) {
    for (int r = 0; r <= wb.lastRow(); ++r) {
      for (const Cell& c : wb.row(r)) {
        if (c.kind != CellKind::Text) continue;
        ++references;
        if (index[c.text] != kNone) continue;
        index[c.text] = static_cast<uint32_t>(strings.size());
        strings.push_back(Utf8ToUtf16(wb.text(c.text)));
      }
    }
  }
};

void Globals(BiffBytes& out, const Workbook& wb, const SharedStrings& sst, size_t& sheetOffsetAt) {
  Bof(out, kBofGlobals);
  Simple(out, kInterfaceHdr, {0x04B0});
  Simple(out, kMms, {0});
  Simple(out, kInterfaceEnd, {});
  Simple(out, kCodePage, {0x04B0});  // strings are UTF-16
  Simple(out, kWindow1, {0, 0, 0x3A5C, 0x23BE, 0x0038, 0, 0, 1, 0x0258});
  Simple(out, kDateMode, {0});  // dates count from 1900
  // Four fonts: Excel expects them, and skips index 4.
  for (int i = 0; i < 4; ++i) Font(out);
  // Fifteen style formats (the Normal style and the built-in ones) and the cell format.
  Xf(out, 0, true, 0x00);
  for (uint16_t i = 1; i < 15; ++i) Xf(out, i <= 2 ? 1 : (i <= 4 ? 2 : 0), true, 0xF4);
  Xf(out, 0, false, 0x00);
  Simple(out, kStyle, {0x8000, 0xFF00});  // Normal: built-in style 0 on XF 0
  const size_t bs = out.beginRecord(kBoundSheet);
  sheetOffsetAt = out.size();
  out.u32(0);  // stream position of the sheet's BOF, filled in later
  out.u8(0);   // visible
  out.u8(0);   // worksheet
  ShortString(out, Utf8ToUtf16(wb.sheetName()));
  out.endRecord(bs);
  AppendSharedStrings(out, sst.strings, sst.references);
  Simple(out, kEof, {});
}

void Dimensions(BiffBytes& out, const Workbook& wb) {
  uint32_t firstRow = 0;
  uint16_t firstCol = 0;
  uint16_t endCol = 0;
  bool any = false;
  for (int r = 0; r <= wb.lastRow(); ++r) {
    const auto cells = wb.row(r);
    if (cells.empty()) continue;
    if (!any) {
      firstRow = static_cast<uint32_t>(r);
      firstCol = cells.front().col;
    }
    any = true;
    firstCol = std::min(firstCol, cells.front().col);
    endCol = std::max<uint16_t>(endCol, static_cast<uint16_t>(cells.back().col + 1));
  }
  const size_t r = out.beginRecord(kDimensions);
  out.u32(firstRow);
  out.u32(static_cast<uint32_t>(wb.lastRow() + 1));  // one past the last row; 0 when empty
  out.u16(firstCol);
  out.u16(endCol);
  out.u16(0);
  out.endRecord(r);
}

void Cells(BiffBytes& out, const Workbook& wb, const SharedStrings& sst) {
  for (int r = 0; r <= wb.lastRow(); ++r) {
    for (const Cell& c : wb.row(r)) {
      uint8_t rec[18];
      BiffBytes::Le16(rec + 2, c.kind == CellKind::Text ? 10 : 14);
      BiffBytes::Le16(rec + 4, static_cast<uint16_t>(r));
      BiffBytes::Le16(rec + 6, c.col);
      BiffBytes::Le16(rec + 8, kCellXf);
      if (c.kind == CellKind::Text) {
        BiffBytes::Le16(rec, kLabelSst);
        BiffBytes::Le32(rec + 10, sst.index[c.text]);
        out.raw(rec, 14);
      } else {
        BiffBytes::Le16(rec, kNumber);
        BiffBytes::LeF64(rec + 10, c.number);
        out.raw(rec, 18);
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> BuildBiff8Stream(const Workbook& wb) {
  const SharedStrings sst(wb);
  BiffBytes out;
  out.reserve(4096 + wb.cellCount() * 18 + sst.strings.size() * 24);
  size_t sheetOffsetAt = 0;
  Globals(out, wb, sst, sheetOffsetAt);

  out.patchU32(sheetOffsetAt, static_cast<uint32_t>(out.size()));
  Bof(out, kBofSheet);
  Simple(out, kDefColWidth, {8});
  Dimensions(out, wb);
  Cells(out, wb, sst);
  // Sheet window: grid lines, headers, zeros, automatic grid colour, outline symbols; selected.
  const size_t w2 = out.beginRecord(kWindow2);
  out.u16(0x06B6);
  out.u16(0);
  out.u16(0);
  out.u32(64);
  out.u16(0);
  out.u16(0);
  out.u32(0);
  out.endRecord(w2);
  Simple(out, kEof, {});

  if (out.size() < kWorkbookStreamMinimum) out.zeros(kWorkbookStreamMinimum - out.size());
  return std::move(out.bytes);
}

}  // namespace zerin
