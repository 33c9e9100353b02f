// The one exception type of the workbook: every failure to build, read or write a workbook ends
// up here, with a text an operator can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace zerin {

class WorkbookError : public std::runtime_error {
 public:
  explicit WorkbookError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace zerin
