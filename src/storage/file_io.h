// The one way to the disk for the files the operator keeps: the data file (CSV), the workbook,
// the run journal, the bulk file, its index and their copies. Every open for writing, write,
// flush, sync, rename and close of them goes through these calls, which behave as their system
// counterparts (a result of -1 or EOF with errno set on failure).
//
// Tests fail any one of these calls: the k-th call from now fails with a full disk, an I/O
// error, a refused access or a short write, once or from then on, so a test can walk k over a
// whole scenario and check what the program made of each failure. The byte allowance of
// write_fault.h (a disk that fills up part way through a write) applies to every write here too.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zerin::io {

// open(2) for writing (or reading and writing); -1 with errno on failure.
int Open(const std::string& path, int flags, mode_t mode = 0666);
// write(2) and pwrite(2): may write fewer bytes than asked, as the system may.
ssize_t Write(int fd, const void* data, size_t size);
ssize_t PWrite(int fd, const void* data, size_t size, off_t at);
// Writes every byte (over short writes and interruptions); 0 or the error code.
int WriteAll(int fd, const void* data, size_t size);
int PWriteAll(int fd, const void* data, size_t size, off_t at);
int Sync(int fd);
int Rename(const std::string& from, const std::string& to);
// Closes `fd` in every case; -1 with errno when the close reported a failure.
int Close(int fd);

// The same for buffered files.
std::FILE* FOpen(const std::string& path, const char* mode);
// Writes `size` bytes; fewer on failure (errno set).
size_t FWrite(const void* data, size_t size, std::FILE* file);
int FFlush(std::FILE* file);
// Closes `file` in every case; EOF with errno when its last flush or the close failed.
int FClose(std::FILE* file);

// Copies `from` to `to` through a temporary file beside `to` (`to` + ".part") that is synced
// and renamed over `to` once complete: a failed copy leaves an earlier `to` as it was. Empty,
// or the reason it failed.
std::string CopyWhole(const std::string& from, const std::string& to);

// ---- for tests ----
enum class FileOp { Open, Write, Flush, Sync, Rename, Close };
enum class Fault { NoSpace, Io, Access, ShortWrite };
// "open", "write", ...; "no space", "I/O error", "no access", "short write".
const char* OpName(FileOp op);
const char* FaultName(Fault fault);

// The `k`-th call from now (counted from 1) fails with `fault`; with `persistent` every call
// after it fails too (a short write stays a short write only on writes; the other calls then
// fail with a full disk). With `only`, only calls on files whose name ends with it are counted
// and failed. Resets the call count.
void FailCall(uint64_t k, Fault fault, bool persistent = false, const std::string& only = {});
// No failures from now on; resets the call count.
void ClearFaults();
// Calls made since the last FailCall or ClearFaults.
uint64_t Calls();
// The call that was failed first, if one was: what it was and on which file.
struct FailedCall {
  bool happened = false;
  FileOp op = FileOp::Open;
  std::string path;
};
FailedCall FirstFailure();

}  // namespace zerin::io
