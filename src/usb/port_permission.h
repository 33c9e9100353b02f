// Whether this process may open a serial port, and if not, how the user gets the permission.
#pragma once

#include <string>

namespace zerin {

// True when this process may read and write `node` (errno-free: a missing node is "may not").
bool MayOpenPort(const std::string& node);

// How the user of this process gets read and write access to `node`, as one sentence: join
// the group that owns it (or log in again when already added to it), or install the udev rule
// that gives the bridges to the group "dialout".
std::string PermissionAdvice(const std::string& node);

}  // namespace zerin
