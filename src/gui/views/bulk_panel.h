// The two panels of bulk and scope mode above the button bar, hidden until their mode needs
// them: the trigger settings of a scope run, and the "Bulk Analysis" panel over the current
// bulk file (its count and length, the "Start Time" and "Interval" of the window to draw, the
// rate, the points drawn and their fidelity, the progress of an update or export). The panel
// moves its window itself (shifts, the whole run) and keeps the rate and "Cancel" in the bulk
// session; drawing and exporting are asked for by its signals.
#pragma once

#include <QWidget>
#include <string>

#include "bulk/bulk_window.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace zerin {

struct BulkSession;
struct BulkViewResult;
struct ScopeOptions;

class BulkPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit BulkPanel(BulkSession& session, QWidget* parent = nullptr);

  // ---- trigger settings ----
  void ShowTriggerPanel(bool shown);
  // The channel, threshold, edge and unit a scope pass uses.
  void TakeTrigger(ScopeOptions& o) const;
  // The trigger of the last scope trace: "Triggered", "Armed" (on the far side of the
  // threshold, no crossing yet) or "Not armed".
  void ShowTriggerState(bool armed, bool triggered);
  // Scope mode left: the unit goes back to dBm.
  void SelectDbm();
  bool MilliWatt() const;

  // ---- bulk analysis ----
  // A captured or loaded run: its count and length, the whole run as the interval, the panel
  // shown.
  void ShowRun(const std::string& totalCountText, const std::string& lengthText, int hours,
               int minutes, int seconds);
  void HideAnalysis();
  // The "Start Time" and "Interval" fields.
  BulkWindow Window() const;
  void ShowWindow(const BulkWindow& w);
  // The entry of the rate selector (-1: none chosen) and the "Envelope" box.
  int RateIndex() const;
  bool Envelope() const;
  // What an update of the analysis view drew; before it, the full-resolution note leaves.
  void HideFullResolution();
  void ShowViewResult(const BulkViewResult& r);
  void ShowPoints(long long points);
  // An update or an export runs: the buttons that would start another wait, and its progress
  // shows with "Cancel".
  void JobStarted();
  void ShowJobProgress(int position);
  void JobEnded();

 signals:
  // The operator chose the unit of the trigger threshold and the plotted values.
  void unitChosen(bool milliWatt);
  // "Update Graph", also after a shift.
  void updateRequested();
  // "Write to File".
  void writeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QGroupBox* BuildTriggerPanel();
  QFrame* BuildAnalysisPanel();
  void ShowStart(const BulkWindow& w);
  void Shift(bool right);

  BulkSession& session_;

  QGroupBox* TriggerSettings;
  QSpinBox* TrigCH;
  QDoubleSpinBox* TrigTH;
  QRadioButton* TrigRise;
  QRadioButton* TrigFall;
  QRadioButton* rbdBm;
  QRadioButton* rbmW;
  QCheckBox* cbTriggerEN;
  QLabel* lbTriggerState;

  QFrame* tbBulkAnalysis;
  QLabel* lbltotalcount;
  QLabel* lbltotalt;
  QSpinBox* edStartH;
  QSpinBox* edStartM;
  QSpinBox* edStartS;
  QSpinBox* edIntH;
  QSpinBox* edIntM;
  QSpinBox* edIntS;
  QPushButton* Button1;  // "Update Graph"
  QPushButton* bSLeft;
  QPushButton* bSRight;
  QComboBox* cbSamplingRate;
  QSpinBox* edSamplingRate;
  QLabel* lblUnitT;
  QLabel* lblRes;
  QLabel* lbltpoints;
  QLabel* lblPointsNote;  // what "Points" and "Sampled from" count
  QLabel* lblFidelity;
  QProgressBar* BulkProg;
  QPushButton* bCancelJob;
  QPushButton* bBulkToFile;
  QCheckBox* cbEnvelope;
};

}  // namespace zerin
