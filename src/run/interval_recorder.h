// Rows at the operator's record interval: every cycle's values are gathered, and once per
// interval one row goes on to the data file with the interval's mean of each channel, in the
// data file's own layout, numbered as the rows of the file (0, 1, 2, ...). The interval's least
// and most of each channel go to a file of their own beside the data file, so an excursion
// between two rows is still on record. Readings that did not arrive stand in only when a
// channel had no valid reading in the whole interval.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run/acquisition.h"
#include "run/line_file.h"

namespace zerin {

class IntervalRecorder {
 public:
  IntervalRecorder() = default;
  ~IntervalRecorder();
  IntervalRecorder(const IntervalRecorder&) = delete;
  IntervalRecorder& operator=(const IntervalRecorder&) = delete;

  // `intervalMs` > 0. The rows go to `next` (may be null: the extremes only).
  void Configure(int64_t intervalMs) { intervalMs_ = intervalMs; }
  // The file of the intervals' least and most ("" = none); its titles name `slotList` (the ticked
  // slots). Appends to an existing file. False, with `error`, when it cannot be opened.
  bool OpenExtremes(const std::string& path, const std::vector<int>& slotList, std::string& error);
  void CloseExtremes();
  const std::string& extremesPath() const { return extremes_.path(); }
  // The extremes file: its failures are told through its onError.
  LineFile& extremesFile() { return extremes_; }
  const LineFile& extremesFile() const { return extremes_; }

  // A new numbering: the next row is row 0 and starts a new interval.
  void Restart();
  // A run starts that continues the numbering: the rows go on, the interval starts afresh.
  void NewRun();
  // One cycle, as the record sink sees it, with the cycle's monotonic time in milliseconds.
  void Begin(int sample, const LocalDateTime& when, const std::string& stamp, double temperature,
             const std::string& waveLength, double ms);
  void Value(int slot, double x, bool standIn);
  // The cycle is complete; writes the interval's row when the interval is over.
  void End(RecordSink* next, const std::string& zone);
  // The run ends: the interval begun is written as a row of its own.
  void Flush(RecordSink* next, const std::string& zone);
  int rows() const { return rows_; }

 private:
  struct Slot {
    int slot = 0;
    double sum = 0;
    int count = 0;
    double least = 0, most = 0;
    double last = 0;  // the last value given (a stand-in counts here)
  };
  Slot& slotState(int slot);
  void writeRow(RecordSink* next, const std::string& zone);

  int64_t intervalMs_ = 0;
  LineFile extremes_;
  std::vector<Slot> slots_;
  std::vector<int> indexOf_ = std::vector<int>(16 * 24, -1);
  bool pending_ = false;  // cycles gathered since the last row
  double intervalStart_ = -1;
  int rows_ = 0;
  // The last cycle of the interval: its time, stamp, temperature and wavelength go on the row.
  LocalDateTime when_;
  std::string stamp_, waveLength_;
  double temperature_ = 0;
  double ms_ = 0;
};

// Local date and time as ISO 8601 with milliseconds and the zone offset `zone` ("+01:00").
std::string IsoTimeText(const LocalDateTime& t, const std::string& zone);
// An offset from UTC in seconds as "+hh:mm".
std::string ZoneText(long seconds);
// The local zone's offset from UTC now, "+hh:mm".
std::string LocalZoneOffset();

}  // namespace zerin
