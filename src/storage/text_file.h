// Whole-file reads and writes. A whole-file write goes to a temporary file in the same folder
// that replaces the old file by an atomic rename once it is complete on disk, so a crash or a
// full disk never leaves a half-written file and a failed write leaves the old content intact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zerin {

// The content of `path`; nullopt when there is no such file. Raises FileError when the file
// exists but cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
// Replaces the content of `path` by `bytes` (creating the file); raises FileError on failure.
void writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace zerin
