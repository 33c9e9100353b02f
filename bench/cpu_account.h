// Processor time of this process, of the calling thread, and of a local PostgreSQL server (from
// the kernel's per-task run time, /proc/.../schedstat): what the store's worker and the server it
// writes into take beside the cycle.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zerin {

// Nanoseconds a task has run, or 0 when the kernel does not say.
inline int64_t taskRunNanos(const std::filesystem::path& task) {
  std::ifstream in(task / "schedstat");
  int64_t ns = 0;
  in >> ns;
  return ns;
}

// Processor time in microseconds of `clock`: CLOCK_THREAD_CPUTIME_ID (the calling thread),
// CLOCK_PROCESS_CPUTIME_ID (every thread of the process, also those that have ended).
inline double cpuMicros(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The run time of a local server whose data folder is `dataDir`: its postmaster and every
// process it started (backends, WAL writer, checkpointer, ...). 0 when the server is not local.
inline int64_t serverRunNanos(const std::string& dataDir) {
  if (dataDir.empty()) return 0;
  std::ifstream pidFile(std::filesystem::path(dataDir) / "postmaster.pid");
  pid_t postmaster = 0;
  if (!(pidFile >> postmaster) || postmaster <= 0) return 0;
  int64_t ns = 0;
  std::error_code ec;
  for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = proc.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Field 4 of stat is the parent; the command name (field 2) may hold spaces, so read
    // after its closing parenthesis.
    std::ifstream stat(proc.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (std::stoi(pid) == postmaster || parent == postmaster) ns += taskRunNanos(proc.path());
  }
  return ns;
}

}  // namespace zerin
