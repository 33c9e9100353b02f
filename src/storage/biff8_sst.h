// The shared string table of a BIFF8 workbook (SST, its CONTINUE records and EXTSST).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/biff8_bytes.h"

namespace zerin {

// Appends SST + CONTINUE + EXTSST for `strings` (in index order; none may be empty), of which
// cells refer `references` times in all. A string that does not fit into the rest of the
// current record starts a new CONTINUE record, so only a string longer than a whole record is
// split, and then across two records at most.
void AppendSharedStrings(BiffBytes& out, const std::vector<std::u16string>& strings,
                         uint32_t references);

}  // namespace zerin
