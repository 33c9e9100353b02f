// The station at a glance, at the bottom of the window: the state of the run, its elapsed and
// remaining time, the samples taken, the data file, the readings that stood in for ones that did
// not arrive, and a short confirmation after something was written. It shows what it is given.
#pragma once

#include <QStatusBar>
#include <QString>

#include "run/run_state.h"

class QLabel;

namespace zerin {

class StatusBarView final : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int kConfirmationMs = 6000;

  explicit StatusBarView(QWidget* parent = nullptr);

  void ShowRunState(RunState state);
  // Whole seconds since the run started; negative = no run has been timed yet.
  void ShowElapsed(long long seconds);
  // The time left of a test length as the run reports it; empty = no test length.
  void ShowRemaining(const QString& text);
  void ShowSamples(long long count);
  // The data file's name without its folder; empty = no data file.
  void ShowDataFile(const QString& name);
  void ShowReplaced(long long count);
  // Channels that failed their limits in this run; hidden while no limit is set.
  void ShowFailed(int count, bool judging);
  // Shown for a few seconds where messages go.
  void Confirm(const QString& text);

  // What the fields say (tests and accessibility read them as the operator does).
  QString RunStateText() const;
  QString ElapsedText() const;
  QString RemainingText() const;
  QString SamplesText() const;
  QString DataFileText() const;
  QString ReplacedText() const;
  QString FailedText() const;  // empty while hidden

 private:
  QLabel* field(const char* name, const QString& tip);

  QLabel* lbRunState;
  QLabel* lbElapsed;
  QLabel* lbRemaining;
  QLabel* lbSamples;
  QLabel* lbDataFile;
  QLabel* lbReplaced;
  QLabel* lbFailed;
  int shownFailed_ = -1;
};

// "h:mm:ss" of whole seconds.
QString DurationText(long long seconds);

}  // namespace zerin
