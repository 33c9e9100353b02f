// MeasurementSheet: the "Measurement" setup sheet. The acquisition timer and the test length
// (two time entry panels), the run-mode boxes (continuous, bulk, scope), "Execute one
// acquisition" and the sample count reset, the power meter setup (absolute or relative,
// references, wavelength, autorange or gain, sampling speed, remote mode) and the data table
// options.
//
// The sheet shows and gives what the operator set; what a choice does to the meters and the
// run is the window's, told through the signals below. Setting a control through a call emits
// the same signal as the operator's change where the comment says so, and none elsewhere.
// Controls keep their object names; tests find them by those names.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace zerin {

class TTimeSelect;
struct Settings;

class MeasurementSheet final : public QWidget {
  Q_OBJECT

 public:
  explicit MeasurementSheet(QWidget* parent = nullptr);

  // ---- the acquisition timer and the test length ----
  // Makes the two time entry panels ("ts" and "tsm") in their holders; the period starts at
  // `periodMs`. Before this both are nullptr.
  void createTimePanels(int periodMs);
  TTimeSelect* period() const { return ts_; }
  TTimeSelect* testLength() const { return tsm_; }
  // "Stop Test After Length Of Time Given Below".
  bool testLengthOn() const;
  bool showCountdown() const;
  // "Reset": the period back to one second.
  void resetPeriod();

  // ---- run modes ----
  bool continuous() const;
  bool bulk() const;
  bool scope() const;
  // Set by the program: no signal.
  void setContinuous(bool on);
  void setBulk(bool on);
  void setScope(bool on);

  // ---- the power meter ----
  bool relative() const;
  // Selects "Measure Relative Power" or "Measure Absolute Power"; measurementModeSelected
  // follows when the selection changes.
  void selectRelative(bool relative);
  void showReferencesButton(bool visible);
  // The wavelength list and its entry; neither emits waveLengthChosen.
  void setWaveLengths(const std::vector<int>& waveLengths, int selected);
  void showWaveLength(int index);
  QString waveLengthText() const;
  int waveLengthIndex() const;
  bool autoRange() const;
  // Selects "AutoRange" or gain `tag`; autoRangeChosen or gainChosen follows on a change.
  void selectAutoRange();
  void selectGain(int tag);
  void showAutoRange(bool visible);
  int samplingSpeed() const;
  // Ticks or unticks "Remote Mode"; remoteChosen follows on a change.
  void setRemote(bool on);

  // ---- the data table ----
  bool suppressUnused() const;
  bool measureTemperature() const;

  // ---- settings ----
  // [Measurement]: the mode (absolute is selected last, so it wins when both are set), the
  // countdown, the two time panels and the temperature.
  void loadSettings(const Settings& s);
  // The same keys; the time panels only when `withTimePanels` (the panels of a window without
  // meters never loaded the file, which keeps its values).
  void saveSettings(Settings& s, bool withTimePanels) const;

 signals:
  void oneAcquisitionAsked();    // "Execute one acquisition"
  void resetSampleCountAsked();  // "Reset Sample Count"
  void continuousClicked();      // the operator clicked "Continous Sampling"
  void bulkClicked();            // ... "Bulk Sampling (Very Fast)"
  void scopeClicked();           // ... "Scope Mode"
  void measurementModeSelected(bool relative);
  void referencesAsked();  // "Show References"
  void waveLengthChosen(int index);
  void autoRangeChosen();
  void gainChosen(int tag);
  void samplingSpeedAsked();  // "Set Sampling Speed"
  void remoteChosen(bool on);
  void suppressUnusedToggled();

 private:
  QWidget* buildTimerGroup();
  QWidget* buildPowerMeterGroup();
  QWidget* buildRangeGroup();
  QWidget* buildDataTableGroup();
  void connectControls();

  QFrame* Panel6_;              // holds ts_
  QFrame* Panel2_;              // holds tsm_
  TTimeSelect* ts_ = nullptr;   // "Acquisition Timer"
  TTimeSelect* tsm_ = nullptr;  // "Test Length"
  QCheckBox* cbSHowCOuntDown_;
  QPushButton* btnResetTimer_;
  QCheckBox* cbContSampling_;
  QCheckBox* cbBulkSampling_;
  QCheckBox* cbScope_;
  QPushButton* Button2_;
  QPushButton* btnResetSample_;
  QCheckBox* cbTestLen_;
  QRadioButton* cbGraphAbs_;
  QRadioButton* cbGraphRel_;
  QPushButton* btnShowReferences_;
  QComboBox* lbWaveLength_;
  QRadioButton* rbAutoRange_;
  std::array<QRadioButton*, 8> gainButtons_{};  // RadioButton3 .. RadioButton10, tag 0..7
  QSpinBox* edAVMode_;
  QPushButton* btnSamplingSpeed_;
  QCheckBox* cbRemote_;
  QCheckBox* cbSuppressUnused_;
  QCheckBox* cbTemp_;
};

}  // namespace zerin
