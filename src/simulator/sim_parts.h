// What the files of the simulated meter share: limits of the meter and how replies carry words.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments/commands.h"

namespace zerin::sim {

inline constexpr uint16_t kAdcMax = 32000;
inline constexpr uint8_t kNoModule = cmd::kNoModule;
inline constexpr uint8_t kModuleFirmware = 21;
inline constexpr size_t kEepromSize = 1600;

// Words travel low byte first.
inline void appendWord(std::vector<uint8_t>& v, uint16_t w) {
  v.push_back(static_cast<uint8_t>(w & 0xFF));
  v.push_back(static_cast<uint8_t>(w >> 8));
}

}  // namespace zerin::sim
