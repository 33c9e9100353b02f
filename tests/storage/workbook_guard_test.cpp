// Damaged and hostile files are refused with a reason before FreeXL reads them.
#include "storage/workbook_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "storage/biff8_writer.h"
#include "storage/compound_file.h"
#include "storage/workbook_check.h"
#include "storage/workbook_error.h"
#include "storage/workbook_reader.h"
#include "storage/workbook_writer.h"

namespace zerin {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A BIFF record: type, then its body.
Bytes Rec(uint16_t type, const Bytes& body) {
  const auto size = static_cast<uint16_t>(body.size());
  Bytes r = {uint8_t(type), uint8_t(type >> 8), uint8_t(size), uint8_t(size >> 8)};
  for (uint8_t b : body) r.push_back(b);
  return r;
}
// `head`, then `extra` bytes of `value`.
Bytes Filled(std::initializer_list<uint8_t> head, size_t extra, uint8_t value) {
  Bytes b(head.size() + extra, value);
  std::copy(head.begin(), head.end(), b.begin());
  return b;
}
Bytes Bof(uint16_t version) { return Rec(0x0809, {uint8_t(version), uint8_t(version >> 8), 5, 0}); }
Bytes Eof() { return Rec(0x000A, {}); }

// A compound file around the records, the stream padded to regular sectors.
Bytes Compound(const std::vector<Bytes>& records) {
  Bytes stream;
  for (const Bytes& r : records) stream.insert(stream.end(), r.begin(), r.end());
  stream.resize(std::max<size_t>(stream.size(), 4096), 0);
  const CompoundFileLayout L = LayoutCompoundFile(stream.size(), u"Workbook");
  Bytes file(L.header);
  file.insert(file.end(), stream.begin(), stream.end());
  file.resize(file.size() + L.streamPadding, 0);
  file.insert(file.end(), L.tail.begin(), L.tail.end());
  return file;
}

// A workbook file as we write it, to be damaged by a case.
Bytes Ours() {
  testing::TempFolder dir;
  Workbook wb;
  for (int r = 0; r < 30; ++r) wb.setText(0, r, "row " + std::to_string(r));
  SaveWorkbookFile(wb, dir.file("ours.xls"));
  std::ifstream in(dir.file("ours.xls"), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The BIFF records of a small workbook as we write it, without the padding.
Bytes SmallBiff(const Workbook& wb) {
  Bytes stream = BuildBiff8Stream(wb);
  size_t at = 0;
  for (int eofs = 0; eofs < 2; at += 4 + (stream[at + 2] | stream[at + 3] << 8))
    if (stream[at] == 0x0A && stream[at + 1] == 0) ++eofs;
  stream.resize(at);
  return stream;
}

// A compound file that keeps `biff` in its mini stream, as spreadsheet programs do with small
// workbooks: directory, FAT, mini FAT, then the mini stream's sectors. `firstMiniSector` is where
// the workbook's mini chain starts.
Bytes MiniStreamFile(const Bytes& biff, uint32_t firstMiniSector) {
  const uint32_t miniSectors = static_cast<uint32_t>((biff.size() + 63) / 64) + firstMiniSector;
  const uint32_t containerSectors = (miniSectors * 64 + 511) / 512;
  Bytes f(512 * (4 + containerSectors), 0);
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(signature, signature + 8, f.begin());
  Put16(f, 24, 0x3E), Put16(f, 26, 3), Put16(f, 28, 0xFFFE), Put16(f, 30, 9), Put16(f, 32, 6);
  Put32(f, 44, 1), Put32(f, 48, 0), Put32(f, 56, 4096), Put32(f, 60, 2), Put32(f, 64, 1);
  Put32(f, 68, 0xFFFFFFFE), Put32(f, 72, 0);
  for (int i = 0; i < 109; ++i) Put32(f, 76 + 4 * i, i == 0 ? 1 : 0xFFFFFFFF);
  const auto sector = [](uint32_t s) { return size_t{512} * (s + 1); };
  // Directory: the root owns the mini stream (from sector 3); the workbook lives inside it.
  const auto entry = [&](size_t at, std::u16string_view name, uint8_t type, uint32_t child,
                         uint32_t start, uint32_t size) {
    for (size_t i = 0; i < name.size(); ++i) Put16(f, at + 2 * i, name[i]);
    Put16(f, at + 64, static_cast<uint16_t>(2 * name.size() + 2));
    f[at + 66] = type, f[at + 67] = 1;
    Put32(f, at + 68, 0xFFFFFFFF), Put32(f, at + 72, 0xFFFFFFFF), Put32(f, at + 76, child);
    Put32(f, at + 116, start), Put32(f, at + 120, size);
  };
  entry(sector(0), u"Root Entry", 5, 1, 3, miniSectors * 64);
  entry(sector(0) + 128, u"Workbook", 2, 0xFFFFFFFF, firstMiniSector,
        static_cast<uint32_t>(biff.size()));
  for (int e = 2; e < 4; ++e)
    for (int k = 0; k < 3; ++k) Put32(f, sector(0) + 128 * e + 68 + 4 * k, 0xFFFFFFFF);
  // FAT and mini FAT.
  for (uint32_t s = 0; s < 128; ++s) {
    uint32_t v = 0xFFFFFFFF;
    if (s == 0 || s == 2) v = 0xFFFFFFFE;
    if (s == 1) v = 0xFFFFFFFD;
    if (s >= 3 && s < 3 + containerSectors) v = s + 1 == 3 + containerSectors ? 0xFFFFFFFE : s + 1;
    Put32(f, sector(1) + 4 * s, v);
  }
  for (uint32_t m = 0; m < 128; ++m) {
    uint32_t v = 0xFFFFFFFF;
    if (m >= firstMiniSector && m < miniSectors) v = m + 1 == miniSectors ? 0xFFFFFFFE : m + 1;
    Put32(f, sector(2) + 4 * m, v);
  }
  std::copy(biff.begin(), biff.end(),
            f.begin() + static_cast<std::ptrdiff_t>(sector(3) + 64 * firstMiniSector));
  return f;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(WorkbookGuard, SmallWorkbooksInTheMiniStreamAreRead) {
  Workbook wb;
  wb.setText(0, 0, "banner");
  wb.setNumber(3, 2, -12.5);
  testing::TempFolder dir;
  const std::string path = dir.file("mini.xls");
  WriteBytes(path, MiniStreamFile(SmallBiff(wb), 0));
  EXPECT_EQ(CheckBeforeFreeXl(path), "");
  testing::ExpectSameCells(wb, LoadWorkbookFile(path), "FreeXL");
  // FreeXL reads the mini stream from its beginning: a workbook further in is refused.
  WriteBytes(path, MiniStreamFile(SmallBiff(wb), 2));
  EXPECT_NE(CheckBeforeFreeXl(path).find("scattered"), std::string::npos);
}

TEST(WorkbookGuard, RefusesWhatFreeXlWouldMisread) {
  struct Case {
    const char* name;
    std::function<Bytes()> file;
    const char* reason;
  };
  const Case cases[] = {
      {"directory entry name longer than its field",
       [] {
         Bytes f = Ours();
         Put16(f, (Get32(f, 48) + 1) * 512 + 128 + 64, 0xFFFF);
         return f;
       },
       "directory entry"},
      {"chain of the workbook stream loops",
       [] {
         Bytes f = Ours();
         Put32(f, (Get32(f, 76) + 1) * 512 + 4 * 1, 0);  // sector 1 leads back to sector 0
         return f;
       },
       "chain"},
      {"text cell longer than its record",
       [] {
         return Compound(
             {Bof(0x0600), Rec(0x0204, {0, 0, 0, 0, 15, 0, 0x60, 0xEA, 1, 'a', 0}), Eof()});
       },
       "text cell is cut"},
      {"shared string longer than its record and no continuation",
       [] {
         const Bytes sst = Filled({1, 0, 0, 0, 1, 0, 0, 0, 100, 0, 0}, 10, 'x');
         return Compound(
             {Bof(0x0600), Rec(0x00FC, sst), Rec(0x0085, {0, 0, 0, 0, 0, 0, 1, 0, 'S'}), Eof()});
       },
       "string table is cut"},
      {"continued shared string longer than its continuation",
       [] {
         // 10 UTF-16 characters of 100, then 50 more: 40 are missing.
         const Bytes sst = Filled({1, 0, 0, 0, 1, 0, 0, 0, 100, 0, 1}, 20, 'x');
         const Bytes rest = Filled({1}, 2 * 50, 'y');
         return Compound({Bof(0x0600), Rec(0x00FC, sst), Rec(0x003C, rest), Eof()});
       },
       "string table is cut"},
      {"record longer than BIFF8 allows",
       [] {
         return Compound({Bof(0x0600), Rec(0x0203, Bytes(9000, 0)), Eof()});
       },
       "too long"},
      {"number record too short",
       [] {
         return Compound({Bof(0x0600), Rec(0x0203, Bytes(6, 0))});
       },
       "too short"},
      {"Excel 95 workbook",
       [] {
         return Compound({Bof(0x0500), Eof()});
       },
       "older than Excel 97"},
      {"workbook said to lie in an empty mini stream",
       [] {
         Bytes f = Ours();
         Put32(f, 64, 1);                                      // one mini FAT sector
         Put32(f, (Get32(f, 48) + 1) * 512 + 128 + 120, 100);  // a 100-byte workbook stream
         return f;
       },
       "mini stream"},
  };
  testing::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("damaged.xls");
    WriteBytes(path, c.file());
    EXPECT_NE(CheckBeforeFreeXl(path).find(c.reason), std::string::npos) << CheckBeforeFreeXl(path);
    try {
      LoadWorkbookFile(path);
      ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // The undamaged files pass.
  const std::string path = dir.file("ours.xls");
  const Bytes ours = Ours();
  WriteBytes(path, ours);
  EXPECT_EQ(CheckBeforeFreeXl(path), "");
  EXPECT_EQ(LoadWorkbookFile(path).lastRow(), 29);
}

}  // namespace
}  // namespace zerin
