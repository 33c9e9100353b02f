// The first meter's conversion tables as they stood when a bulk run was captured, kept beside
// the bulk file (`run.bin` -> `run.bin.meter`), so that a view or export of the file can convert
// its raw readings without opening a meter: the product and option (the conversion path), the
// channel count, the wavelength table, per channel its wave index, offsets and corrections per
// gain, and the calibration points and references per wave index.
//
// A text file, one item a line:
//   zerin meter tables 1
//   meter PRODUCT OPTION NUMCHANNELS
//   waves W0 .. W7
//   channel C WAVEINDEX OFFSET0 .. OFFSET7 GAINADJ0 .. GAINADJ7
//   cal W C ADC GAIN REFPOWER
// Numbers in the C locale; corrections and references with 17 significant digits, so that a
// conversion from the file gives the same bits as one with the meter.
#pragma once

#include <string>

#include "instruments/usbopm.h"

namespace zerin {

std::string MeterTablesPath(const std::string& bulkFile);

// Writes `meter`'s tables to `path` (replaced whole); false, with `error`, when the file cannot
// be written.
bool SaveMeterTables(const TUSBOPM& meter, const std::string& path, std::string& error);

// Fills `meter` (a meter object with no bridge behind it) from `path`; false, with `error`
// saying why, when the file is missing or not such a file (the meter is then left as it was).
bool LoadMeterTables(const std::string& path, TUSBOPM& meter, std::string& error);

}  // namespace zerin
