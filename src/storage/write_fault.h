// A seam for tests of a full disk: while a fault is set, data files (records, workbooks) take
// only so many more bytes, and every write beyond them fails with the fault's error, as a full
// file system would. Without a fault set, writes go through untouched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerin {

// From now on `bytesLeft` more bytes may be written; then writes fail with `error` (ENOSPC).
void SetWriteFault(int error, uint64_t bytesLeft);
void ClearWriteFault();

// How many of `want` bytes a write may put down now; `error` is set when that is fewer.
size_t WriteAllowance(size_t want, int& error);

}  // namespace zerin
