// The time window of the analysis view and the export: the "Start Time" and "Interval" fields
// of the analysis panel (hours, minutes, seconds after the first data record's stamp), and the
// arithmetic of the buttons and clicks that move it.
#pragma once

#include <string>

#include "bulk/bulk_file.h"

namespace zerin {

struct BulkWindow {
  int startH = 0;
  int startM = 0;
  int startS = 0;
  int intH = 0;
  int intM = 0;
  int intS = 0;

  // Window start and end in minutes after the first stamp; the end is start + interval field
  // by field, without carrying.
  double startMinutes() const { return startH * 60.0 + startM + startS / 60.0; }
  double endMinutes() const {
    return (startH + intH) * 60.0 + (startM + intM) + (startS + intS) / 60.0;
  }
  bool operator==(const BulkWindow&) const = default;
};

// "Shift Right": the start moves on by one interval, seconds and minutes carried into the next
// field. There is no limit at the end of the run.
void ShiftRight(BulkWindow& w);
// "Shift Left": the start moves back by one interval, each borrow taken once; a start before
// the run's beginning becomes 0:0:0.
void ShiftLeft(BulkWindow& w);
// A chart double-click after a mouse zoom: the window the bottom axis shows (axis values in
// units of `tscale` seconds); start at least 0, interval at least one second.
BulkWindow WindowFromAxis(int tscale, double axisMin, double axisMax);
// A click on the test-length label: the whole run (start 0:0:0, interval = the header's length).
BulkWindow WholeRunWindow(const BulkHeader& header);

// "H:M:S" (or "M:S" or "S"), each part a whole number 0..32767. False when it is not one.
bool ParseHms(const std::string& text, int& h, int& m, int& s);

}  // namespace zerin
