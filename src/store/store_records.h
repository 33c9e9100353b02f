// What a station tells the fleet store, as plain values: a run's start with its meters, the
// references captured, every sample, the events that make a value less than a measurement, the
// run's end, and the summary of a bulk run. Times are the station's local date and time as
// "YYYY-MM-DD HH:MM:SS.mmm".
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zerin {

struct StoreMeter {
  int slot = 0;  // rack slot 0..15
  std::string description;
  std::string serial;
  int product = 0;
  std::string firmware;
  int waveLength = 0;  // nm
  int gain = 0;        // 0..7, or -1 under autorange
};

struct StoreRunStart {
  std::string run;  // the run's id (a UUID)
  std::string station;
  std::string startedAt;
  std::string mode;  // "timed", "continuous", "single"
  int64_t periodMs = 0;
  bool relative = false;
  std::string comment;
  std::string programVersion;
  std::vector<int> measuredSlots;  // the measured slots g, in the order of a sample's values
  std::vector<StoreMeter> meters;
};

struct StoreReferences {
  std::string run;
  int seq = 0;
  std::string capturedAt;
  std::vector<double> values;  // dBm, one per slot of the run
};

struct StoreSample {
  std::string run;
  int64_t number = 0;  // the sample number of the run (the data file's row)
  std::string takenAt;
  double temperature = 0;
  std::vector<double> values;    // one per slot of the run
  std::vector<uint8_t> standIn;  // 1 where the value stands in for an invalid reading
};

struct StoreEvent {
  std::string run;
  int seq = 0;
  std::string at;
  std::string kind;
  std::string text;
};

struct StoreRunEnd {
  std::string run;
  std::string endedAt;
  std::string how;  // "stopped", "test length", "meter lost", ...
};

struct StoreBulkRun {
  std::string run;
  std::string station;
  std::string startedAt;
  double lengthSeconds = 0;
  double rate = 0;  // samples per second and channel
  int64_t blocks = 0;
  std::string fidelity;
  std::string fileName;  // the bulk file, which stays on the station
  std::string programVersion;
};

using StoreRecord = std::variant<StoreRunStart, StoreReferences, StoreSample, StoreEvent,
                                 StoreRunEnd, StoreBulkRun>;

inline bool isSample(const StoreRecord& r) { return std::holds_alternative<StoreSample>(r); }

// One record as one line of text (without the line end), and back. Parsing fails (false) on a
// line that was not written whole.
std::string encodeRecord(const StoreRecord& r);
bool decodeRecord(const std::string& line, StoreRecord& r);

// A text with backslash escapes for backslash, tab and line ends: a field of the spool's lines
// and of the server's COPY text form alike.
void AppendTabEscaped(std::string& out, const std::string& s);

}  // namespace zerin
