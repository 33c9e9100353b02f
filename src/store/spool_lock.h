// Which spool file a program run writes. The window and a headless run started from one folder
// must not append to one spool file at once, so a run holds a lock on the spool it writes
// (`store.spool.lock`, which the system drops when the program ends, however it ends). A run that
// finds `store.spool` held writes `store-2.spool`, then `store-3.spool`, and so on. A spool whose
// lock is free was left by a program run that has ended: the next run takes it over and forwards
// it before its own.
#pragma once

#include <string>

namespace zerin {

// How many spool files one folder may hold: the first and its numbered siblings.
constexpr int kMaxSpools = 16;

// Spool `n` (1 .. kMaxSpools) of the folder of `first`: `first` itself for 1, otherwise the
// number before its ".spool" ending (or after the name when it has none).
std::string SpoolName(const std::string& first, int n);

class SpoolLock {
 public:
  SpoolLock() = default;
  // Takes the lock of `spoolPath` when no other open lock holds it; held() says whether it did.
  explicit SpoolLock(const std::string& spoolPath);
  ~SpoolLock();
  SpoolLock(SpoolLock&& other) noexcept;
  SpoolLock& operator=(SpoolLock&& other) noexcept;
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zerin
