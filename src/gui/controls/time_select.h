// TTimeSelect: a duration entered as hours, minutes, seconds and milliseconds, each in its own
// framed cell with an entry field, a spinner and a unit label. Spinners wrap their field and
// carry into (or borrow from) the next larger unit. Values live in the fields; the host reads
// them when it needs them.
//
// Child object names: FHourPanel, FMinPanel, FSecPanel, FMilliSecPanel (cells); FHours,
// FMinutes, FSeconds, FMilliSeconds (fields, TIntField); FHourAdjust, FMinAdjust, FSecAdjust,
// FMilliSecAdjust (spinners, TSpinner, with buttons "up" and "down"); FHrLabel, FMinLabel,
// FSecLabel, FMilliSecLabel (unit labels); FLabel (caption).
#pragma once

#include <QFrame>
#include <cstdint>

class QLabel;

namespace zerin {

class TIntField;
class TSpinner;

class TTimeSelect : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 408;
  static constexpr int kHeight = 96;
  static constexpr int kCellWidth = 64;

  explicit TTimeSelect(QWidget* owner = nullptr);

  int Hours() const;
  int Minutes() const;
  int Seconds() const;
  int MilliSeconds() const;
  // A value outside a field's range is brought to the nearer end of it.
  void SetHours(int v);
  void SetMinutes(int v);
  void SetSeconds(int v);
  void SetMilliSeconds(int v);

  // Hours x 3600 + minutes x 60 + seconds; the milliseconds are ignored.
  int TotalSeconds() const;
  // Splits v into hours, minutes and seconds; the milliseconds stay as they are.
  void SetTotalSeconds(int v);
  // The whole duration in milliseconds. 64-bit: 9999 h do not fit into 32 bits.
  int64_t GetTotalMilliseconds() const;

  // Shows or hides the milliseconds cell; the control widens or narrows by one cell.
  bool ShowMSec() const { return FShowMilliSeconds; }
  void SetShowMSec(bool show);

  // Enables or disables the four fields and spinners together.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);

  void SetCaption(const QString& text);

 private:
  struct Cell {
    QFrame* panel;
    TIntField* field;
    TSpinner* spinner;
    QLabel* unit;
  };
  Cell makeCell(int index);
  void showRangeMessage(const TIntField* field);

  // Carry and borrow after a spinner step (the field has already stepped and wrapped).
  void MinAdjustUp();
  void MinAdjustDown();
  void SecAdjustUp();
  void SecAdjustDown();
  void MilliSecAdjustUp();
  void MilliSecAdjustDown();

  bool FEnabled = true;
  TIntField* FHours;
  TIntField* FMinutes;
  TIntField* FSeconds;
  TIntField* FMilliSeconds;
  TSpinner* FHourAdjust;
  TSpinner* FMinAdjust;
  TSpinner* FSecAdjust;
  TSpinner* FMilliSecAdjust;
  QFrame* FHourPanel;
  QFrame* FMinPanel;
  QFrame* FSecPanel;
  QFrame* FMilliSecPanel;
  QLabel* FLabel;
  QLabel* FHrLabel;
  QLabel* FMinLabel;
  QLabel* FSecLabel;
  QLabel* FMilliSecLabel;
  bool FShowMilliSeconds = true;
};

}  // namespace zerin
