// TfmZerin: the main window. The constructor lays out every control (pages "Setup", "Data
// Graph" and "Data Table", the hidden trigger and bulk-analysis panels, the white button bar);
// FormCreate then runs the start-up: button pictures, the selection dialog and the opening of
// the meters, the time entry panels, the channel list, the statistics header and the graph
// series. Controls carry their names as Qt object names; the fields below point at them.
//
// The rack, the channel map, the data table and the run state are plain members; the windows
// only bind controls to them and show what they hold.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bulk/bulk_session.h"
#include "bulk/bulk_window.h"
#include "rack/channel_map.h"
#include "rack/rack.h"
#include "rack/sample_table.h"
#include "run/acquisition.h"
#include "run/data_file_keeper.h"
#include "run/run_controller.h"
#include "run/run_journal_keeper.h"
#include "run/run_monitor.h"
#include "seams/prompts.h"
#include "storage/files.h"
#include "storage/program_paths.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QAction;

namespace zerin {

class BulkPanel;
class ButtonBar;
class DataFileSheet;
class DataTableView;
class MetersView;
class MonitorSheet;
class StationStatus;
class StatusBarView;
class TTimeSelect;
class TfmTimer;
class TfrmSelectUSBMultiple;
class GraphView;
class InstrumentsSheet;
class MeasurementSheet;
class OtherSheet;
class StoreSink;
class StoreRunFeed;
class WindowRunHooks;
// ---- References and graph ----
class TfmReferenceMultiple;
// ---- end of references and graph ----
// ---- Bulk and scope ----
class BulkAcquisition;
struct ScopeOptions;
// ---- end of bulk and scope ----

struct StartupOptions {
  // Where the settings file, bulk captures and working files are; unset = the standard places
  // for the current folder (program_paths.h).
  std::optional<ProgramPaths> paths;
  // Answers the selection dialog instead of showing it modally (tests, benchmark,
  // --select-all). Empty = the operator answers.
  std::function<void(TfrmSelectUSBMultiple&)> answerSelection;
};

// Ticks every listed device and presses OK.
void SelectAllDevices(TfrmSelectUSBMultiple& dialog);

enum class StartupResult {
  Ready,  // show the window
  Ended,  // a fatal condition was reported; the program ends
};

class TfmZerin : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 770;
  static constexpr int kClientHeight = 942;
  static constexpr int kImageSlots = 14;
  // Picture slots: Start, Start pressed, Stop, Stop pressed, Setup, Setup pressed, Ref, Ref
  // pressed.
  static const char* const kButtonImageFiles[8];

  explicit TfmZerin(StartupOptions options = {}, QWidget* parent = nullptr);
  ~TfmZerin() override;

  // The start-up sequence. Runs once, before the window is shown.
  StartupResult FormCreate();
  // Loads images[slot] from `path`; false when the file cannot be read as a picture.
  bool LoadButtonImage(int slot, const QString& path);
  // Appends one line to the status memo.
  void Memo(const std::string& line);
  // The window's size within `room` (a screen's free area): its own size, or taller where the
  // room lets every setup sheet show whole; the room's where its own does not fit, so that a
  // laptop's screen shows it whole.
  void FitInto(const QSize& room);

  // ---- State ----
  DeviceRack rack;  // USBopm, USBDevices, activeOPM, totalChannels
  ChannelMap channelMap{rack};
  SampleTable dataTable;                      // what the data table shows
  Acquisition acq{rack, channelMap};          // sampleCount, lastAbsPower, stats
  std::array<QPixmap, kImageSlots> images{};  // slots 8..13 stay empty
  std::unique_ptr<TFiles> csvFile;
  TfmTimer* dlgTimer = nullptr;
  ProgramPaths paths;        // where the program keeps its files
  std::string settingsFile;  // the settings file of this run (the old one adopted at start-up)
  bool formCreated = false;
  bool fileCreated = false;
  int startRow = 3;
  // bulksaved, upsamp and downsamp: see "Bulk and scope" below.
  // The file dialogs, as the prompts show them.
  FileDialog SaveDialog;
  FileDialog OpenDialog;

  // ---- Main pages ----
  QTabWidget* pcMain;
  QWidget* tbSetup;
  QWidget* tbDataGraph;
  QWidget* tbDataTable;  // dataTableView
  QTabWidget* pcSetup;
  QWidget* tbSetupInstruments;
  QWidget* tbSetupMeasurement;
  QWidget* tbSetupGraph;
  QWidget* tbSetupDataFile;
  QWidget* tbSetupOther;
  QPushButton* btnSaveINI;  // "Save Setup"

  // ---- Setup sheets: each owns its controls ----
  InstrumentsSheet* instrumentsSheet = nullptr;  // meters, channels
  MeasurementSheet* measurementSheet = nullptr;  // timer, modes, power meter, data table
  OtherSheet* otherSheet = nullptr;              // display, status memo, system info
  MonitorSheet* monitorSheet = nullptr;          // change, limits, events, record interval

  // ---- Setup: Graph and the Data Graph page ----
  GraphView* graphView = nullptr;

  // ---- Setup: Data File ----
  DataFileSheet* dataFileSheet = nullptr;  // tbSetupDataFile

  // ---- Views: each owns its controls and shows what it is given ----
  DataTableView* dataTableView = nullptr;  // the "Data Table" page
  BulkPanel* bulkPanel = nullptr;          // trigger settings and "Bulk Analysis"
  ButtonBar* buttonBar = nullptr;          // REF, START, STOP
  StatusBarView* statusBar = nullptr;      // the station at a glance, at the bottom
  MetersView* metersView = nullptr;        // the meters list of the Instruments sheet
  std::unique_ptr<StationStatus> station;  // feeds the two above from the run core

  // ---- Non-visual ----
  QTimer* timerAcq;
  QTimer* timerCountDown;

  // ---- Live run ----
  // The timed and continuous runs (its timer is the acquisition timer).
  std::unique_ptr<WindowRunHooks> runHooks;
  std::unique_ptr<RunController> run;
  bool appendSetInternal = false;  // the run start itself unticks an append box
  bool csvAppend = false;
  int dlgTimerTop = 0;
  int dlgTimerLeft = 0;

  // ---- Data files ----
  // The data file of the runs (CSV records through csvFile, or the workbook in memory) and the
  // journal beside it; the Data File sheet's controls drive them.
  DataFileKeeper dataFile{rack, channelMap, acq};
  RunJournalKeeper runJournal{rack, channelMap};

  // ---- The watch over the paths (monitor_handlers.cpp) ----
  // Every cycle's change, verdict and events; the data file's rows at the record interval.
  RunMonitor monitor{rack, channelMap, acq};
  // A timed or continuous run starts: the Monitor sheet's settings taken, the events and
  // interval files beside the data file opened. False (after a message) when the sheet's
  // settings cannot be read: the run does not start.
  bool StartMonitor();
  // The run is over: the last interval's row, open events ended, files closed, and the run
  // report beside the data file.
  void EndMonitor();
  // "Run Report...": the report of the current or last run, into a file the operator names.
  void RunReportClick();
  // The run report of the current or last run into `path`; false when it could not be written.
  // A failure of a report the operator asked for (`asked`) is shown as an error; the report at
  // the end of a run only notes it in the log (its cause, a full disk say, was told already).
  bool WriteRunReport(const std::string& path, bool asked);
  // The channels that failed their limits in this run (a view may show only those).
  std::vector<int> FailedChannels() const { return monitor.failedSlots(); }
  void LoadMonitorSettings(const Settings& s);
  void SaveMonitorSettings(Settings& s) const;

  // ---- Fleet store (store_handlers.cpp) ----
  // The sink, made at a run start while the Data File sheet gives a connection string; its state
  // on the status panel.
  std::unique_ptr<StoreSink> store;
  std::unique_ptr<StoreRunFeed> storeFeed;
  std::string storeConnection_;
  QTimer storeStateTimer_;
  void ConnectStore();
  // The record sink of a cycle: the data file's, behind the store when there is one.
  RecordSink* WithStore(RecordSink* dataFile);
  void StoreRunStarted(const std::string& mode);
  void StoreRunEnded(const std::string& how);
  // Writes the store's note of the run (storeNote_) into the run's journal, once.
  void TellJournalOfStore();
  void ShowStoreState();

  // The window's general error handler: a failure raised inside a handler (a data file that
  // cannot be written, a workbook that cannot be read) ends up here and is shown to the
  // operator; the program goes on.
  void HandleError(const std::string& text);
  // Runs `handler`, sending what it raises to HandleError.
  void Guarded(const std::function<void()>& handler);
  // The faults told since the data file's last successful write: the same fault raised again
  // before anything was written (the steps after a failed one meet the same file), also after
  // another fault in between (the file's journal), gets no second box and no second memo line.
  std::set<std::string> toldErrors_;
  long long toldAtWrites_ = -1;

 public slots:
  // Device rack.
  void lbWaveLengthChange(int k);
  void RadioButton3Click(int tag);  // the eight gain buttons
  void rbAutoRangeClick();
  void cbRemoteClick(bool on);
  void btnSysInfoClick();

  // The channels chosen: the Instruments sheet shows the channel map, and the statistics
  // header and the legend follow.
  void ChannelsChosen();
  void BuildChannelSeries();
  void BuildStatsHeader();

  // The picture buttons of the button bar, pressed.
  void imSTARTMouseDown();
  void imSTOPMouseDown();
  void imREFMouseDown();

  // The live run (run_handlers.cpp).
  void StartRun();
  // Bulk and scope runs (the bulk panel's capture).
  void StartFastCapture();
  void timerCountDownTimer();
  void Button2Click();         // "Execute one acquisition"
  void btnResetSampleClick();  // "Reset Sample Count"
  void cbContSamplingClick();
  void cbScopeClick();
  void ClearSeries();

  // The data file at the points of a run (data_file_handlers.cpp).
  // START: the problem that forbids the run (empty when it may start).
  std::string DataFileProblemAtStart();
  // "Append current data?" answered No: the data file starts again.
  void RestartDataFile();
  // ... answered Yes: the data file is continued.
  void ContinueDataFile();
  // START with CSV selected: open or restart the CSV file.
  void OpenCsvAtStart();
  // A timed run starts: the XLS block or the CSV column titles.
  void WriteDataFileHeader();
  // A continuous run writes no reference record; into a file without column titles yet (new or
  // restarted CSV, a workbook block without titles) it writes them first.
  void WriteContinuousHeader();
  // The sink a cycle writes to (nullptr with "No Data File").
  RecordSink* CurrentRecordSink();
  // STOP and the end of a test: the workbook on disk, the XLS block end.
  void DataFileAtStop(bool stopButton);  // false: the end of a test length

  // References (reference_handlers.cpp): the "wl" and "ref" rows and the CSV reference record.
  void WriteReferenceRow();
  // The data table's heading for a run of any mode, as its samples are recorded: today's date,
  // meter 0's wavelength, and the "wl" and "ref" rows (nothing is written to the data file).
  void ShowRunHeading();

 private:
  // Layout, one builder per page or panel.
  void BuildLayout();
  QWidget* BuildSetupPage();
  void ConnectRackControls();
  void ConnectChannelControls();
  void ConnectRunControls();
  void ConnectMonitor();
  void TakeCycleOptions();
  void TakeRunSettings();
  // The run is over (Idle): buttons, pages, the data file at the end, the last redraw.
  void RunEnded();
  void closeEvent(QCloseEvent* event) override;
  void SampleTaken(int n);
  bool RunGoing() const;

  // Start-up steps.
  void AppPaths();
  bool LoadButtonImages();
  bool OpenDevices();  // false: the program ends
  void FillWaveLengthList();
  void PrepareTables();
  void CreateTimePanels();
  void FillChannelList();
  void MemoryLine();

  // The settings file and the data file at start-up (settings_handlers.cpp).
  void LoadSettings();
  void ShowDataFileName();
  void CheckDataFile();

  // The statistics header and the legend after the sheet showed a choice of channels.
  void ChannelsFollowed();

  StartupOptions options_;

  // ---- Data file and settings handlers ----
  // (data_file_sheet.cpp, data_file_handlers.cpp, settings_handlers.cpp)
 public slots:
  // The "Data File" sheet: the kinds, the file dialog, the append boxes.
  void rbCSVClick();
  void rbXLSClick();
  void rbDoNotStoreClick();
  void btnSaveFileDirClick();
  void edFileNameAfterExit();
  void cbAppendClick();
  void cbCSVAppendClick();
  // "Save Setup".
  void btnSaveINIClick();

 public:
  // The workbook operations on the window's file name and start rows. Raise WorkbookError.
  void InitWorkbook(bool clear);
  void ContinueWorkbook();
  // Empties the CSV file and writes its title line; false (after its own message) when that
  // cannot be done or no file is chosen.
  bool RestartCsvFile();
  // The data file named on the Data File sheet; empty when none is chosen.
  std::string DataFileName() const;

 private:
  void ConnectDataFileControls();
  void ConnectDataFileKeeper();
  // The workbook placement from the controls, and back; WithPlacement runs `op` between the two.
  void PlaceFromControls();
  void PlaceToControls();
  void WithPlacement(const std::function<void()>& op);
  // The data table's information panel: the file name without its folder, or "no file".
  void ShowFileName(const std::string& name);
  // Before a run empties an existing data file: the question naming it; true to go on.
  bool ConfirmOverwriteAtStart();
  // Before "Execute one acquisition": the file made, or started afresh after the question.
  bool DataFileForOneAcquisition();
  // The file the operator has just chosen to overwrite (an explicit answer); its next run
  // does not ask again.
  std::string overwriteConfirmed_;

  int shownBlockRow_ = kFirstBlockRow;  // what "Start Row" was last set to or read as
  // The run journal beside the data file (data_file_journal.cpp).
  void JournalRunStart(const char* mode);
  void JournalRunEnd(const std::string& how);
  bool journalRunOpen_ = false;
  // What the store said of the run's start, until the run's journal has begun.
  std::string storeNote_;
  QTimer* xlsFlush_ = nullptr;  // saves rows taken outside a run
  // Declared after dataFile, so it runs while the workbook still exists.
  struct SaveAtClose {
    std::function<void()> save;
    ~SaveAtClose() {
      if (save) save();
    }
  } saveAtClose_;

  // ---- References and graph ----
  // (reference_handlers.cpp, fm_reference.cpp, graph_handlers.cpp)
 public slots:
  // REF is imREFMouseDown, declared with the picture buttons.
  // "Show References": autorange, then the "Reference Table" window, modal.
  void btnShowReferencesClick();

 public:
  // Answers the "Reference Table" window instead of showing it modally (tests).
  std::function<void(TfmReferenceMultiple&)> answerReferenceTable;

 private:
  void ConnectGraphControls();
  void ConnectReferenceControls();
  // The mode radio buttons: the question during a timed run, then the controls of the mode.
  void MeasurementModeClick(bool toRelative);
  // Shows the controls of the selected measurement mode.
  void ShowModeControls();
  bool revertingMode_ = false;
  int setupSheet_ = -1;          // the sheet shown last
  QWidget* mainPage_ = nullptr;  // the page shown last
                                 // ---- end of references and graph ----

  // ---- Bulk and scope ----
  // (bulk_capture_handlers.cpp, bulk_panel_handlers.cpp, bulk_file_handlers.cpp)
 public:
  // Bulk mode's state: the current bulk file, bulksaved, bucket, the rate factor, the job flags.
  BulkSession bulkSession;
  // The window's names for the session's fields. bulksaved is false from the end of a capture
  // until it was saved or a bulk file was loaded; START asks before replacing it.
  bool& bulksaved = bulkSession.bulksaved;
  int& upsamp = bulkSession.upsamp;
  int& downsamp = bulkSession.downsamp;
  // Seconds per X unit of the last update of the analysis view: 1, 60 or 3600.
  int tscale = 1;
  // The bulk or scope capture in progress (nullptr when none); STOP ends it.
  BulkAcquisition* bulkCapture = nullptr;

  // STOP: a bulk or scope capture ends after the pass in progress.
  void StopFastCapture();
  // A captured or loaded run: count and length labels, interval fields, the panel shown.
  void ShowBulkRun(const std::string& countText, const std::string& totalCountText,
                   const std::string& lengthText, int hours, int minutes, int seconds);
  // START is refused while a capture is still finishing or an update or export runs.
  void SyncStartEnabled();
  // Entries 0..23 of the channel list (the first meter's channels) that are ticked.
  std::array<bool, 24> FirstMeterTicked() const;

 public slots:
  void cbBulkSamplingClick();
  void btnSamplingSpeedClick();  // "Set Sampling Speed"
  void Button1Click();           // "Update Graph"
  // A double click on the chart in bulk mode: the window the bottom axis shows, drawn.
  void chart1DblClick();
  void bBulkToFileClick();  // "Write to File"
  void bSaveBulkClick();
  void bLoadBulkClick();

 private:
  void ConnectBulkControls();
  // The trigger panel, the time scale and the channel list as a scope pass reads them.
  void TakeScopeOptions(ScopeOptions& o) const;
  // The window of a mouse zoom into the analysis panel's fields; false outside bulk mode or
  // while a job runs.
  bool TakeZoomedWindow();
  // ---- end of bulk and scope ----
};

}  // namespace zerin
