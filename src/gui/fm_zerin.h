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
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "bulk/bulk_session.h"
#include "bulk/bulk_window.h"
#include "rack/channel_map.h"
#include "rack/rack.h"
#include "rack/run_journal_feed.h"
#include "rack/sample_table.h"
#include "run/acquisition.h"
#include "run/csv_record_sink.h"
#include "run/run_controller.h"
#include "run/xls_record_sink.h"
#include "seams/prompts.h"
#include "storage/files.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QAction;

namespace zerin {

class SampleTableModel;
class TPictureButton;
class TStringGridModel;
class TTimeSelect;
class TfmTimer;
class TfrmSelectUSBMultiple;
class GraphView;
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
  // The directory below which images/ (and later INI/) are found; empty = the current one.
  QString appPath;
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

  // ---- State ----
  DeviceRack rack;  // USBopm, USBDevices, activeOPM, totalChannels
  ChannelMap channelMap{rack};
  SampleTable dataTable;                      // what dataGrid shows
  Acquisition acq{rack, channelMap};          // sampleCount, lastAbsPower, stats
  std::array<QPixmap, kImageSlots> images{};  // slots 8..13 stay empty
  TTimeSelect* ts = nullptr;                  // "Acquisition Timer"
  TTimeSelect* tsm = nullptr;                 // "Test Length"
  std::unique_ptr<TFiles> csvFile;
  TStringList csvSTL;
  TfmTimer* dlgTimer = nullptr;
  QString AppPath;
  bool formCreated = false;
  bool csvOpened = false;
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
  QWidget* tbDataTable;
  QTabWidget* pcSetup;
  QWidget* tbSetupInstruments;
  QWidget* tbSetupMeasurement;
  QWidget* tbSetupGraph;
  QWidget* tbSetupDataFile;
  QWidget* tbSetupOther;
  QPushButton* btnSaveINI;  // "Save Setup"

  // ---- Setup: Instruments ----
  QGroupBox* gbChannels;
  QListWidget* lstChannel;
  QPushButton* btnCheckAll;
  QPushButton* btnUncheckAll;
  QMenu* pmnuSelectCh;
  QAction* CheckSelected1;
  QAction* UncheckSelected1;
  QAction* SelectAll1;
  QAction* DeselectAll1;

  // ---- Setup: Measurement ----
  QGroupBox* gbMeasurementTimer;
  QFrame* Panel6;  // holds ts
  QCheckBox* cbSHowCOuntDown;
  QPushButton* btnResetTimer;
  QCheckBox* cbContSampling;
  QCheckBox* cbBulkSampling;
  QCheckBox* cbScope;
  QCheckBox* cbStandardMode;  // hidden, always ticked
  QPushButton* Button2;       // "Execute one acquisition"
  QPushButton* btnResetSample;
  QGroupBox* gbTestLength;
  QCheckBox* cbTestLen;
  QFrame* Panel2;  // holds tsm
  QGroupBox* gbPowerMeter;
  QRadioButton* cbGraphAbs;
  QRadioButton* cbGraphRel;
  QPushButton* btnShowReferences;
  QComboBox* lbWaveLength;
  QGroupBox* gbRange;
  QRadioButton* rbAutoRange;
  std::array<QRadioButton*, 8> gainButtons{};  // RadioButton3 .. RadioButton10, tag 0..7
  QSpinBox* edAVMode;
  QPushButton* btnSamplingSpeed;
  QCheckBox* cbRemote;
  QGroupBox* gbDataTable;
  QCheckBox* cbSuppressUnused;
  QCheckBox* cbTemp;

  // ---- Setup: Graph and the Data Graph page ----
  GraphView* graphView = nullptr;

  // ---- Setup: Data File ----
  QGroupBox* gbFileInfo;
  QLineEdit* edFileName;
  QPushButton* btnSaveFileDir;
  QRadioButton* rbCSV;
  QRadioButton* rbXLS;
  QRadioButton* rbDoNotStore;
  QCheckBox* cbCSVAppend;
  QCheckBox* cbStopOnWriteFailure;
  QFrame* pnXLSFormat;
  QSpinBox* edStartRow;
  QSpinBox* edStartCol;
  QCheckBox* cbAppend;
  QLineEdit* edFileComment;
  QGroupBox* gbBulkFile;
  QLineEdit* edSaveBulk;
  QToolButton* bSaveBulk;
  QLineEdit* edLoadBulk;
  QToolButton* bLoadBulk;

  // ---- Setup: Other ----
  QGroupBox* gbInstrumentDisplay;
  QCheckBox* cbBackLight;
  QGroupBox* gbDisplayTemperature;
  QRadioButton* rbCelcius;
  QRadioButton* rbFahrenheit;
  QPlainTextEdit* mStatus;
  QPushButton* btnSysInfo;

  // ---- Data Table ----
  QFrame* pnlInfo;
  QLabel* lbXLSFile;
  QLabel* lbDate;
  QLabel* lbCount;
  QLabel* lbWave;
  QLabel* lblTimeleft;
  QTableView* gridStats;
  TStringGridModel* gridStatsModel;
  QTableView* dataGrid;
  SampleTableModel* dataGridModel;

  // ---- Trigger panel (scope runs) ----
  QGroupBox* TriggerSettings;
  QSpinBox* TrigCH;
  QDoubleSpinBox* TrigTH;
  QRadioButton* TrigRise;
  QRadioButton* TrigFall;
  QRadioButton* rbdBm;
  QRadioButton* rbmW;
  QCheckBox* cbTriggerEN;

  // ---- Bulk analysis panel ----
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
  QLabel* lblFidelity;
  QProgressBar* BulkProg;
  QPushButton* bCancelJob;
  QPushButton* bBulkToFile;

  // ---- Button bar ----
  QFrame* pnlButtons;
  TPictureButton* imREF;
  TPictureButton* imSTART;
  TPictureButton* imSTOP;
  QProgressBar* pbarBulk;
  QLabel* imgVantrel;
  QLabel* lbVersion;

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
  // The data file of the run: CSV records through csvFile, or the workbook in memory.
  std::unique_ptr<CsvRecordSink> csvSink;
  std::unique_ptr<XlsRecordSink> xlsSink;

  // ---- Fleet store (store_handlers.cpp) ----
  // The "Store" group of the Data File sheet; the sink, made at a run start while a connection
  // string is given; its state on the status panel.
  QGroupBox* gbStore = nullptr;
  QLineEdit* edStoreConnection = nullptr;
  QLabel* lbStoreState = nullptr;
  std::unique_ptr<StoreSink> store;
  std::unique_ptr<StoreRunFeed> storeFeed;
  std::string storeConnection_;
  QTimer storeStateTimer_;
  QGroupBox* BuildStoreGroup();
  // The record sink of a cycle: the data file's, behind the store when there is one.
  RecordSink* WithStore(RecordSink* dataFile);
  void StoreRunStarted(const std::string& mode);
  void StoreRunEnded(const std::string& how);
  void ShowStoreState();

  // The window's general error handler: a failure raised inside a handler (a data file that
  // cannot be written, a workbook that cannot be read) ends up here and is shown to the
  // operator; the program goes on.
  void HandleError(const std::string& text);
  // Runs `handler`, sending what it raises to HandleError.
  void Guarded(const std::function<void()>& handler);

 public slots:
  // Device rack.
  void lbWaveLengthChange(int k);
  void RadioButton3Click(int tag);  // the eight gain buttons
  void rbAutoRangeClick();
  void cbRemoteClick();
  void cbBackLightClick();
  void btnSysInfoClick();

  // Channel map.
  void lstChannelClick(int g);
  void btnCheckAllClick();
  void btnUncheckAllClick();
  void CheckSelected1Click();
  void UncheckSelected1Click();
  void cbSuppressUnusedClick();
  void BuildChannelSeries();
  void BuildStatsHeader();
  void SetColumnWidths();

  // Picture buttons: for now they show their pressed picture between mouse down and up.
  void imSTARTMouseDown();
  void imSTARTMouseUp();
  void imSTOPMouseDown();
  void imSTOPMouseUp();
  void imREFMouseDown();
  void imREFMouseUp();

  // The live run (run_handlers.cpp).
  void StartRun();
  // Bulk and scope runs (the bulk panel's capture).
  void StartFastCapture();
  void RefreshTables();
  void timerCountDownTimer();
  void Button2Click();         // "Execute one acquisition"
  void btnResetSampleClick();  // "Reset Sample Count"
  void btnResetTimerClick();   // "Reset"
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

  // Shows the controls of the selected measurement mode.
  void cbGraphAbsClick();

 private:
  // Layout, one builder per page or panel.
  void BuildLayout();
  QWidget* BuildSetupPage();
  QWidget* BuildInstrumentsSheet();
  QWidget* BuildMeasurementSheet();
  QWidget* BuildDataFileSheet();
  QWidget* BuildOtherSheet();
  QWidget* BuildDataTablePage();
  QWidget* BuildTriggerPanel();
  QWidget* BuildBulkAnalysisPanel();
  QWidget* BuildButtonBar();
  void ConnectRackControls();
  void ConnectChannelControls();
  void ConnectButtonBar();
  void ConnectRunControls();
  void TakeCycleOptions();
  void TakeRunSettings();
  // The run is over (Idle): buttons, pages, the data file at the end, the last redraw.
  void RunEnded();
  void closeEvent(QCloseEvent* event) override;
  void SampleTaken(int n);
  bool RunGoing() const;

  // Start-up steps.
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

  // Channel list helpers.
  void ShowChannelEntries();
  std::vector<int> SelectedEntries() const;

  StartupOptions options_;
  bool updatingList_ = false;
  QTimer tableRefresh_;  // redraws the tables at screen rate during a run
  int firstDirtyRow_ = -1;
  int lastDirtyRow_ = -1;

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
  // The data file named by edFileName; empty when none is chosen.
  std::string DataFileName() const;

 private:
  void ConnectDataFileControls();
  // csvSink writes to the file edFileName names (none without a name).
  void SyncCsvSink();
  // The workbook placement and file name from the controls, and back.
  void PlaceFromControls();
  void PlaceToControls();
  // lbXLSFile: the file name without its folder, or "no file".
  void ShowFileName(const std::string& name);
  // A data file failure. Failures of the run's writes are shown once until a write succeeds
  // again; `always` shows it anyway (an operator's own action).
  void DataFileError(const std::string& text, bool always = false);
  void DataFileWritten();
  // Runs `step`, reporting what it raises as a data file failure.
  void DataFileStep(const std::function<void()>& step, bool always = false);
  // At the start of a cycle: a write of the last cycle succeeded, so a failure may show again.
  void NoteCycleResult();

  std::string lastDataFileError_;  // shown, and not shown again until a write succeeds
  int errorAtSample_ = 0;
  bool stoppedByDataFile_ = false;      // the run was stopped because its data file failed
  int rolloverBase_ = 0;                // sample number at which the run went on in a new workbook
  bool csvStartedFresh_ = false;        // the CSV file was (re)started by this START
  int shownBlockRow_ = kFirstBlockRow;  // what "Start Row" was last set to or read as
  // A workbook the operator chose at start-up to overwrite: written fresh when a run starts.
  std::string xlsRestartPending_;
  void StartPendingWorkbook();
  // The run journal beside the data file (data_file_journal.cpp).
  void JournalRunStart(const char* mode);
  void JournalRunEnd(const std::string& how);
  // What the journal is told of this rack and channel map; it keeps when each reference was taken.
  RunJournalFeed& JournalFeed();
  RunJournal runJournal_;
  std::unique_ptr<RunJournalFeed> journalFeed_;
  bool journalRunOpen_ = false;
  QTimer* xlsFlush_ = nullptr;  // saves rows taken outside a run
  // Declared after xlsSink, so it runs while the sink still exists.
  struct SaveAtClose {
    std::function<void()> save;
    ~SaveAtClose() {
      if (save) save();
    }
  } saveAtClose_;

  // ---- References and graph ----
  // (reference_handlers.cpp, fm_reference.cpp, graph_handlers.cpp)
 public slots:
  // REF is imREFMouseDown / imREFMouseUp, declared with the picture buttons.
  // "Measure Relative Power" selected (cbGraphAbsClick: "Measure Absolute Power").
  void cbGraphRelClick();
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
  // "Envelope" on the analysis panel: each drawn point's bucket minimum and maximum as a band.
  QCheckBox* cbEnvelope = nullptr;
  // The bulk or scope capture in progress (nullptr when none); STOP ends it.
  BulkAcquisition* bulkCapture = nullptr;

  // STOP: a bulk or scope capture ends after the pass in progress.
  void StopFastCapture();
  // The "Start Time" and "Interval" fields of the analysis panel.
  BulkWindow BulkFields() const;
  void ShowBulkStart(const BulkWindow& w);
  void ShowBulkInterval(int hours, int minutes, int seconds);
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
  void cbSamplingRateChange(int index);
  void Button1Click();  // "Update Graph"
  void bSLeftClick();
  void bSRightClick();
  // A double click on the chart in bulk mode: the window the bottom axis shows, drawn.
  void chart1DblClick();
  void lbltotaltClick();  // the test-length label: the whole run
  void bCancelJobClick();
  void bBulkToFileClick();  // "Write to File"
  void bSaveBulkClick();
  void bLoadBulkClick();

 private:
  void ConnectBulkControls();
  // The trigger panel, the time scale and the channel list as a scope pass reads them.
  void TakeScopeOptions(ScopeOptions& o) const;
  // The window of a mouse zoom into the start and interval fields; false outside bulk mode or
  // while a job runs.
  bool TakeZoomedWindow();
  // ---- end of bulk and scope ----
};

}  // namespace zerin
