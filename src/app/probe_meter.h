// What zerin-probe prints about an opened power meter beyond its identity.
#pragma once

#include "instruments/usbopm.h"

namespace zerin {

// The wave table, the calibration points and the channel parameters of a loaded meter.
void printMeterTables(TUSBOPM& meter);
// Reads every channel once; prints each channel's status, ADC value, gain and power in dBm.
// Returns the readout's result (1 = every record valid).
int printMeterReadings(TUSBOPM& meter);

}  // namespace zerin
