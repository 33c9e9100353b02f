// zerin-probe --diagnose: what a support engineer asks first, for every bridge device. Without
// opening it: whether this user may open it, who else holds it, its latency timer. Then, for a
// device that opens: one exchange of each kind through the real driver (handshake, module id,
// an EEPROM word, the EEPROM checksum, the channel readout, an analog reading, the temperature)
// with its result and round-trip time.
#pragma once

#include <cstdio>

namespace zerin {

// Diagnoses every device of the bridge in force, printing to `out`. Returns the program's exit
// status: 0 when every device opened and every exchange succeeded, 1 otherwise.
int runDiagnosis(std::FILE* out);

}  // namespace zerin
