#include "usb/port_holders.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zerin {

namespace fs = std::filesystem;

namespace {

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string program(pid_t pid, const HolderFolders& folders) {
  std::ifstream in(fs::path(folders.procDir) / std::to_string(pid) / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::string process(pid_t pid, const HolderFolders& folders) {
  if (pid <= 0) return "a process";
  const std::string name = program(pid, folders);
  return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

// The process id a lock file names: ten digits and a line end by the usual convention, a
// binary integer in old ones; 0 when it names none.
pid_t lockFilePid(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char bytes[64] = {};
  in.read(bytes, sizeof bytes - 1);
  const std::streamsize n = in.gcount();
  bool text = n > 0;
  for (std::streamsize i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!std::isdigit(c) && !std::isspace(c)) text = false;
  }
  if (text) return static_cast<pid_t>(std::strtol(bytes, nullptr, 10));
  if (n == sizeof(int)) {
    int pid = 0;
    std::memcpy(&pid, bytes, sizeof pid);
    return pid;
  }
  return 0;
}

std::string byLockFile(const std::string& node, const HolderFolders& folders) {
  const fs::path file = fs::path(folders.lockDir) / LockFileName(node);
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  const pid_t pid = lockFilePid(file);
  if (pid == ::getpid() || !alive(pid)) return {};  // a stale lock file holds nothing
  return process(pid, folders) + " by its lock file " + file.string();
}

// A line of <proc>/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF"; waiters, marked
// "->", hold nothing yet.
std::string byLock(const struct stat& target, const HolderFolders& folders) {
  std::ifstream in(fs::path(folders.procDir) / "locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    fields >> number >> kind;
    if (kind == "->") continue;
    if (!(fields >> mode >> access >> pid >> where)) continue;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
    if (major == ::major(target.st_dev) && minor == ::minor(target.st_dev) &&
        inode == target.st_ino) {
      return process(static_cast<pid_t>(pid), folders) + " by a lock on the port";
    }
  }
  return {};
}

}  // namespace

std::string LockFileName(const std::string& node) {
  std::error_code ec;
  const fs::path real = fs::canonical(node, ec);
  return "LCK.." + (ec ? fs::path(node) : real).filename().string();
}

const std::vector<PortHolderFinder::OpenFile>& PortHolderFinder::openFiles() {
  constexpr uint64_t kKeptUs = 250'000;
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
  if (openFilesTaken_ && now - openFilesTakenUs_ < kKeptUs) return openFiles_;
  openFiles_.clear();
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (fs::directory_iterator p(folders_.procDir, fs::directory_options::skip_permission_denied,
                                ec);
       !ec && p != fs::directory_iterator(); p.increment(ec)) {
    const std::string name = p->path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])) || name == self)
      continue;
    const auto pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
    std::error_code fdError;
    for (fs::directory_iterator f(p->path() / "fd", fs::directory_options::skip_permission_denied,
                                  fdError);
         !fdError && f != fs::directory_iterator(); f.increment(fdError)) {
      struct stat s {};
      if (::stat(f->path().c_str(), &s) != 0) continue;
      openFiles_.push_back({s.st_dev, s.st_ino, S_ISCHR(s.st_mode) ? s.st_rdev : 0, pid});
    }
  }
  openFilesTakenUs_ = now;
  openFilesTaken_ = true;
  return openFiles_;
}

std::string PortHolderFinder::find(const std::string& node) {
  std::string holder = byLockFile(node, folders_);
  if (!holder.empty()) return holder;
  struct stat target {};
  if (::stat(node.c_str(), &target) != 0) return {};
  holder = byLock(target, folders_);
  if (!holder.empty()) return holder;
  const dev_t special = S_ISCHR(target.st_mode) ? target.st_rdev : 0;
  for (const OpenFile& f : openFiles()) {
    const bool same =
        special != 0 ? f.special == special : f.device == target.st_dev && f.inode == target.st_ino;
    if (same) return process(f.pid, folders_) + ", which has it open";
  }
  return {};
}

}  // namespace zerin
