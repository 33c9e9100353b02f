// The maker's instrument models, recognised by the description string of their bridge.
#pragma once

#include <string>

namespace zerin {

// The module type of a bridge description, 0 when the description is not one of ours.
// Descriptions compare exactly (case and spaces count); the first matching row wins.
int ModuleTypeOf(const std::string& description);

}  // namespace zerin
