#include "storage/write_fault.h"

#include <atomic>

namespace zerin {

namespace {
std::atomic<int> faultError{0};
std::atomic<uint64_t> faultBytesLeft{0};
}  // namespace

void SetWriteFault(int error, uint64_t bytesLeft) {
  faultBytesLeft = bytesLeft;
  faultError = error;
}

void ClearWriteFault() { faultError = 0; }

size_t WriteAllowance(size_t want, int& error) {
  error = 0;
  const int fault = faultError.load();
  if (fault == 0) return want;
  const uint64_t left = faultBytesLeft.load();
  if (want <= left) {
    faultBytesLeft = left - want;
    return want;
  }
  faultBytesLeft = 0;
  error = fault;
  return static_cast<size_t>(left);
}

}  // namespace zerin
