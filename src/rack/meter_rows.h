// One line per open meter as the operator's meters list shows it: where it sits in the rack,
// what it is, what it measures at and whether it answers.
#pragma once

#include <string>
#include <vector>

#include "rack/meter_health.h"
#include "rack/rack.h"

namespace zerin {

enum class MeterAnswer {
  Answering,    // its readouts arrive
  Lost,         // it stopped answering, or its bridge is gone and it is looked for
  Reconnected,  // it was lost, found again by its serial number and answers
};

struct MeterRow {
  int slot = 0;
  std::string description;
  std::string serial;
  std::string product;     // the product identifier from its memory
  std::string wavelength;  // of its first channel, "1550 nm"; "-" when none is set
  std::string gain;        // "Auto" or "Gain n"
  MeterAnswer answer = MeterAnswer::Answering;

  bool operator==(const MeterRow&) const = default;
};

const char* AnswerText(MeterAnswer answer);

std::vector<MeterRow> MeterRows(const DeviceRack& rack, const MeterHealth& health);

}  // namespace zerin
