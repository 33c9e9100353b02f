// The "Data Table" page: the information panel (data file, store state, date, sample count,
// wavelength, time left), the statistics table and the data table. It shows what the run
// core holds: the samples of the SampleTable, the statistics of the channel history, the slots
// of the channel map. During a run the tables are redrawn at screen rate, not at every sample.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTableView;

namespace zerin {

class ChannelMap;
class SampleTable;
class RunMonitor;
class SampleTableModel;
class TStringGridModel;
struct ChannelHistory;

class DataTableView final : public QWidget {
  Q_OBJECT

 public:
  DataTableView(SampleTable& samples, const ChannelMap& channels, const ChannelHistory& history,
                QWidget* parent = nullptr);

  // The information panel. An empty data file name shows "no file"; an empty text clears.
  void ShowDataFile(const QString& name);
  void ShowStoreState(const QString& text);
  void ShowDate(const QString& date);
  void ShowCount(const QString& count);
  void ShowWaveLength(int nanometres);
  void ShowTimeLeft(const QString& text);

  // The data table changed its size or was cleared, or the rack its number of slots.
  void TablesResized();
  // The heading column of the statistics table and the widths of both tables' columns; with
  // `suppressUnused` the columns of slots not in use are narrowed to a sliver.
  void BuildStatsHeader(bool suppressUnused);
  // The "wl" and "ref" rows of slot g.
  void ShowReference(int g, int waveLength, double reference);
  // Sample n was written: the count shows now, the tables at the next redraw.
  void SampleWritten(int n);
  // Redraws the rows written since the last redraw and the statistics of the measured slots.
  void RefreshTables();
  // Each channel's change (now, least, most) beside its statistics, coloured by its verdict
  // when limits are set (green: passes, red: failed in this run).
  void ShowChangesOf(const RunMonitor* monitor) { monitor_ = monitor; }

  // The table follows the newest row (selects it and scrolls to it) until the operator scrolls
  // up, clicks or steps to an older row; "Newest row" then shows and takes it back.
  bool followsNewest() const { return following_; }
  void FollowNewest();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFrame* BuildInfoPanel();
  void SetColumnWidths(bool suppressUnused);
  void ShowChanges();
  // The operator moved in the table: it follows again only when the newest row is in view and
  // chosen.
  void OperatorMoved();
  void StopFollowing();

  const ChannelMap& channels_;
  const ChannelHistory& history_;
  const RunMonitor* monitor_ = nullptr;

  QFrame* pnlInfo;
  QLabel* lbXLSFile;
  QLabel* lbStoreState;
  QLabel* lbDate;
  QLabel* lbCount;
  QLabel* lbWave;
  QLabel* lblTimeleft;
  QTableView* gridStats;
  TStringGridModel* gridStatsModel;
  QTableView* dataGrid;
  SampleTableModel* dataGridModel;
  QPushButton* btnNewestRow;

  QTimer tableRefresh_;  // redraws the tables at screen rate during a run
  int firstDirtyRow_ = -1;
  int lastDirtyRow_ = -1;
  bool following_ = true;
};

}  // namespace zerin
