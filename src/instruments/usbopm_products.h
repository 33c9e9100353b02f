// What the product identifier (EEPROM word 10) changes in the power meter driver, and the
// default calibration rows used for channels the meter does not deliver.
#pragma once

#include <cstdint>

namespace zerin::opm {

struct ProductRule {
  int productId = 0;  // 0 = any other product
  bool asksChannelCount = false;
  int countFromFirmware = 0;        // the channel count is asked above this firmware revision
  bool countNamesChannels = false;  // the count is a number of channels, not a last index
  bool allowsRemote = false;
  bool calibrated = false;       // logarithmic conversion through the calibration points
  bool selectsChannel0 = false;  // channel 0 is addressed after loading
};

const ProductRule& productRule(int productId);

// Firmware revision from which remote mode is allowed, whatever the product.
constexpr int kRemoteFromFirmware = 108;
// A product option of 23 selects the linear conversion whatever the product.
constexpr int kLinearOption = 23;

struct DefaultCalRow {
  uint16_t wavelength;
  uint16_t adcValue;
};

struct DefaultCalVariant {
  int rows;
  DefaultCalRow row[6];
};

// The variant for a channel: 1 and 2 -> B, 3 -> C, 4 -> D, 5 -> E, any other -> A.
const DefaultCalVariant& defaultCalVariant(int index);
constexpr uint8_t kDefaultCalGain = 2;

}  // namespace zerin::opm
