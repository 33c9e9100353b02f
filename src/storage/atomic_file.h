// Replacing a file as a whole: the new content goes to a temporary file in the same folder,
// is flushed to disk and then renamed over the old file. A failed write (full disk, file size
// limit, missing or read-only folder) removes the temporary file and leaves the old file as it
// was; a crash at any moment leaves either the old or the new file, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zerin {

// A run of bytes to write; a null `data` stands for `size` zero bytes.
struct FilePiece {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Throws WorkbookError with the system's reason; `what` names the file for the operator
// (e.g. "the workbook").
void ReplaceFileAtomically(const std::string& path, std::span<const FilePiece> pieces,
                           const std::string& what);

// The same for one text: false, with `error` (the message of the failure), when it failed.
bool ReplaceTextFile(const std::string& path, const std::string& text, const std::string& what,
                     std::string& error);

}  // namespace zerin
