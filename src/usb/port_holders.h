// Who holds a serial port, found the way Linux serial programs tell each other, without
// opening it: a lock file in the lock folder naming a live process ("LCK..ttyUSB0", the
// process id as text or as a binary integer), a lock on the node listed in <proc>/locks
// (flock, fcntl), or a process with the node open (<proc>/<pid>/fd). This process is no
// holder: what it holds itself is its own business.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zerin {

struct HolderFolders {
  std::string lockDir = "/run/lock";
  std::string procDir = "/proc";
};

// Finds holders. The walk over every process's open files is the slow part (tens of
// milliseconds on a busy machine), so its result is kept for a moment: a listing asks about
// every port twice in a row. Lock files and locks are looked at afresh on every call.
class PortHolderFinder {
 public:
  explicit PortHolderFinder(HolderFolders folders = {}) : folders_(std::move(folders)) {}

  // "process 1234 (minicom) by its lock file /run/lock/LCK..ttyUSB0", "process 1234
  // (python3) by a lock on the port", "process 1234 (cat), which has it open"; empty when
  // nobody holds it.
  std::string find(const std::string& node);

 private:
  struct OpenFile {
    dev_t device;
    ino_t inode;
    dev_t special;  // for device nodes
    pid_t pid;
  };
  const std::vector<OpenFile>& openFiles();

  HolderFolders folders_;
  std::vector<OpenFile> openFiles_;
  uint64_t openFilesTakenUs_ = 0;
  bool openFilesTaken_ = false;
};

// The lock file name of a node: "LCK.." and the node's file name (after following links).
std::string LockFileName(const std::string& node);

}  // namespace zerin
