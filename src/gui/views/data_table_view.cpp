#include "gui/views/data_table_view.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "gui/sample_table_model.h"
#include "gui/string_grid_model.h"
#include "gui/ui_helpers.h"
#include "rack/channel_history.h"
#include "rack/channel_map.h"
#include "run/run_monitor.h"

namespace zerin {

namespace {

// "time" (the heading), "wl", "ref", "min", "ave", "max", then the change from the start: now,
// least and most.
constexpr int kStatsRows = 9;
constexpr const char* kStatsLabels[kStatsRows] = {"time", "wl",  "ref",   "min", "ave",
                                                  "max",  "chg", "least", "most"};
constexpr int kWaveLengthRow = 1;
constexpr int kReferenceRow = 2;
constexpr int kMinRow = 3;     // then "ave" and "max"
constexpr int kChangeRow = 6;  // then "least" and "most"
const QColor kPassColour(0xd8, 0xf0, 0xd8);
const QColor kFailColour(0xf6, 0xb0, 0xb0);
constexpr int kStatsRowHeight = 18;
constexpr int kDataRowHeight = 16;
constexpr int kDataColumnWidth = 40;
constexpr int kColumnWidth = 60;
constexpr int kSuppressedWidth = 2;
constexpr int kTimeColumnWidth = 80;  // at least; wider when the font needs it
constexpr int kTimeColumnMargin = 12;
constexpr int kRefreshMs = 40;

QTableView* tableView(const char* name, int rowHeight) {
  auto* view = new QTableView;
  view->setObjectName(QLatin1String(name));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalHeader()->hide();
  view->verticalHeader()->setMinimumSectionSize(rowHeight);
  view->verticalHeader()->setDefaultSectionSize(rowHeight);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  return view;
}

QString number(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

}  // namespace

DataTableView::DataTableView(SampleTable& samples, const ChannelMap& channels,
                             const ChannelHistory& history, QWidget* parent)
    : QWidget(parent), channels_(channels), history_(history) {
  setObjectName(QStringLiteral("tbDataTable"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildInfoPanel());

  gridStats = tableView("gridStats", kStatsRowHeight);
  gridStatsModel = new TStringGridModel(1, kStatsRows, true, gridStats);
  gridStats->setModel(gridStatsModel);
  gridStats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridStats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridStats->horizontalHeader()->setHighlightSections(false);
  gridStats->setFixedHeight(gridStats->horizontalHeader()->sizeHint().height() +
                            (kStatsRows - 1) * kStatsRowHeight + 2 * gridStats->frameWidth());

  dataGrid = tableView("dataGrid", kDataRowHeight);
  dataGridModel = new SampleTableModel(samples, dataGrid);
  dataGrid->setModel(dataGridModel);
  dataGrid->horizontalHeader()->hide();
  dataGrid->horizontalHeader()->setDefaultSectionSize(kDataColumnWidth);
  dataGrid->horizontalHeader()->setMinimumSectionSize(1);
  gridStats->horizontalHeader()->setMinimumSectionSize(1);
  // The statistics columns follow the data table when it scrolls sideways.
  connect(dataGrid->horizontalScrollBar(), &QScrollBar::valueChanged,
          gridStats->horizontalScrollBar(), &QScrollBar::setValue);

  layout->addWidget(gridStats);
  layout->addWidget(dataGrid, 1);

  // The operator reading an older row: scrolled up with the bar or the wheel, a row clicked, or
  // a key that moves the current row.
  connect(dataGrid->verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int) { QTimer::singleShot(0, this, &DataTableView::OperatorMoved); });
  connect(dataGrid, &QTableView::pressed, this,
          [this]() { QTimer::singleShot(0, this, &DataTableView::OperatorMoved); });
  dataGrid->installEventFilter(this);
  connect(btnNewestRow, &QPushButton::clicked, this, &DataTableView::FollowNewest);

  tableRefresh_.setSingleShot(true);
  tableRefresh_.setInterval(kRefreshMs);
  connect(&tableRefresh_, &QTimer::timeout, this, &DataTableView::RefreshTables);
}

QFrame* DataTableView::BuildInfoPanel() {
  pnlInfo = ui::panel("pnlInfo");
  pnlInfo->setFrameStyle(QFrame::Panel | QFrame::Raised);
  lbXLSFile = ui::label("lbXLSFile", QStringLiteral("no file"));
  lbStoreState = ui::label("lbStoreState", QString());
  lbDate = ui::label("lbDate", QString());
  lbCount = ui::label("lbCount", QString());
  lbWave = ui::label("lbWave", QString());
  lblTimeleft = ui::label("lblTimeleft", QString());
  lblTimeleft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* info = new QHBoxLayout(pnlInfo);
  info->addWidget(new QLabel(QStringLiteral("Data File: ")));
  info->addWidget(lbXLSFile);
  info->addSpacing(16);
  info->addWidget(lbStoreState);
  info->addSpacing(16);
  info->addWidget(new QLabel(QStringLiteral("Date:")));
  info->addWidget(lbDate);
  info->addSpacing(16);
  info->addWidget(new QLabel(QStringLiteral("Count:")));
  info->addWidget(lbCount);
  info->addSpacing(16);
  info->addWidget(new QLabel(QStringLiteral("Wavelength:")));
  info->addWidget(lbWave);
  info->addStretch(1);
  btnNewestRow = ui::button("btnNewestRow", QStringLiteral("Newest row"));
  btnNewestRow->setToolTip(
      QStringLiteral("The table stopped following new rows while an older row is read; this "
                     "goes back to the newest row and follows it again"));
  btnNewestRow->hide();
  info->addWidget(btnNewestRow);
  info->addWidget(lblTimeleft);
  return pnlInfo;
}

// ---- the information panel ----

void DataTableView::ShowDataFile(const QString& name) {
  lbXLSFile->setText(name.isEmpty() ? QStringLiteral("no file") : name);
}

void DataTableView::ShowStoreState(const QString& text) { lbStoreState->setText(text); }

void DataTableView::ShowDate(const QString& date) { lbDate->setText(date); }

void DataTableView::ShowCount(const QString& count) { lbCount->setText(count); }

void DataTableView::ShowWaveLength(int nanometres) { lbWave->setText(QString::number(nanometres)); }

void DataTableView::ShowTimeLeft(const QString& text) { lblTimeleft->setText(text); }

// ---- the tables ----

// A cleared or rebuilt table follows its newest row again.
void DataTableView::TablesResized() {
  dataGridModel->Reset();
  following_ = true;
  btnNewestRow->hide();
  gridStatsModel->SetColCount(channels_.totalChannels() + 1);
}

void DataTableView::BuildStatsHeader(bool suppressUnused) {
  const int total = channels_.totalChannels();
  gridStatsModel->SetColCount(total + 1);
  for (int r = 0; r < kStatsRows; ++r)
    gridStatsModel->SetCell(0, r, QLatin1String(kStatsLabels[r]));
  for (int g = 0; g < total; ++g) gridStatsModel->SetCell(g + 1, 0, QString::number(g + 1));
  SetColumnWidths(suppressUnused);
}

void DataTableView::SetColumnWidths(bool suppressUnused) {
  // The time columns keep one width, so that the channel columns of both tables line up.
  // The time column fits a whole time stamp in the table's font.
  const int timeWidth = std::max(
      kTimeColumnWidth, dataGrid->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) +
                            kTimeColumnMargin);
  gridStats->setColumnWidth(0, timeWidth);
  dataGrid->setColumnWidth(0, timeWidth);
  for (int g = 0; g < channels_.totalChannels(); ++g) {
    const int width = suppressUnused && !channels_.inUse(g) ? kSuppressedWidth : kColumnWidth;
    gridStats->setColumnWidth(g + 1, width);
    dataGrid->setColumnWidth(g + 1, width);
  }
}

void DataTableView::ShowReference(int g, int waveLength, double reference) {
  gridStatsModel->SetCell(g + 1, kWaveLengthRow, QString::number(waveLength));
  gridStatsModel->SetCell(g + 1, kReferenceRow, number("%8.3f", reference));
}

// "Count" is the number of samples taken, as the status line's "Samples" and the row headings
// count them (sample n is the (n + 1)-th).
void DataTableView::SampleWritten(int n) {
  lbCount->setText(QString::number(n + 1));
  if (firstDirtyRow_ < 0 || n < firstDirtyRow_) firstDirtyRow_ = n;
  lastDirtyRow_ = std::max(lastDirtyRow_, n);
  if (!tableRefresh_.isActive()) tableRefresh_.start();
}

void DataTableView::RefreshTables() {
  if (firstDirtyRow_ >= 0) {
    dataGridModel->RowsWritten(firstDirtyRow_, lastDirtyRow_);
    if (following_) {
      dataGrid->selectRow(dataGridModel->rowCount() - 1);
      dataGrid->scrollToBottom();
    }
  }
  firstDirtyRow_ = -1;
  lastDirtyRow_ = -1;
  for (int g = 0; g < channels_.totalChannels(); ++g) {
    if (!channels_.measured(g)) continue;
    const TStatRecord& s = history_.stats[static_cast<size_t>(g)];
    const double values[] = {s.min, s.ave, s.max};
    for (int k = 0; k < static_cast<int>(std::size(values)); ++k)
      gridStatsModel->SetCell(g + 1, kMinRow + k, number("%8.3f", values[k]));
  }
  ShowChanges();
}

void DataTableView::ShowChanges() {
  if (!monitor_) return;
  const bool judging = monitor_->judging();
  for (int g = 0; g < channels_.totalChannels(); ++g) {
    if (!channels_.measured(g)) continue;
    const ChannelChange& c = monitor_->change(g);
    const double values[] = {c.now, c.least, c.most};
    const QColor colour = !judging                      ? QColor()
                          : monitor_->verdict(g).failed ? kFailColour
                                                        : kPassColour;
    for (int k = 0; k < static_cast<int>(std::size(values)); ++k) {
      gridStatsModel->SetCell(g + 1, kChangeRow + k,
                              std::isnan(values[k]) ? QString() : number("%8.3f", values[k]));
      gridStatsModel->SetCellColour(g + 1, kChangeRow + k, colour);
    }
  }
}

// ---- following the newest row ----

void DataTableView::StopFollowing() {
  following_ = false;
  btnNewestRow->show();
}

void DataTableView::FollowNewest() {
  following_ = true;
  btnNewestRow->hide();
  const int last = dataGridModel->rowCount() - 1;
  if (last >= 0) dataGrid->selectRow(last);
  dataGrid->scrollToBottom();
}

void DataTableView::OperatorMoved() {
  const QScrollBar* bar = dataGrid->verticalScrollBar();
  const int last = dataGridModel->rowCount() - 1;
  const QModelIndex current = dataGrid->currentIndex();
  const bool atNewest =
      bar->value() >= bar->maximum() && (!current.isValid() || current.row() >= last);
  if (atNewest) {
    if (!following_) FollowNewest();
  } else {
    StopFollowing();
  }
}

bool DataTableView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == dataGrid && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        // After the table moved its current row.
        QTimer::singleShot(0, this, &DataTableView::OperatorMoved);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zerin
