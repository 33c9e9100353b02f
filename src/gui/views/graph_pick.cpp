// Which series the chart draws, and the time along the top: at hundreds of channels the operator
// picks the meter, a range of channel numbers, or (when limits are watched) the channels failing
// a limit, and only those are drawn and listed in the legend; the top axis gives the elapsed time
// of the run or the clock time of the samples above the sample numbers.
#include <qcustomplot.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "gui/ui_helpers.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "rack/channel_map.h"

namespace zerin {

namespace {

constexpr int kMsPerDay = 24 * 60 * 60 * 1000;

QString clockText(int ms) {
  return QStringLiteral("%1:%2:%3")
      .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'));
}

QString elapsedText(long long ms) {
  const long long s = ms / 1000;
  if (s < 60) {
    // As many decimals as the milliseconds need: "0 s", "0.25 s", "12.5 s".
    QString text = QString::number(ms / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text + QStringLiteral(" s");
  }
  if (s < 3600) return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600)
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The top axis: at the sample numbers the bottom axis ticks, the time of that sample.
class SampleTimeTicker final : public QCPAxisTicker {
 public:
  explicit SampleTimeTicker(const GraphView& view) : view_(view) {}

 protected:
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    return view_.sampleTimeLabel(tick);
  }

 private:
  const GraphView& view_;
};

QString GraphView::sampleTimeLabel(double sample) const {
  if (!sampleMillis || !topAxisShown()) return {};
  const int n = static_cast<int>(std::lround(sample));
  if (n < 0 || std::abs(sample - n) > 1e-6) return {};
  const int ms = sampleMillis(n);
  if (ms < 0) return {};
  if (topAxis_ == TimeAxis::Clock) return clockText(ms);
  // Elapsed since sample 0 (its stamp kept once seen, as the table may let it go); a run over
  // midnight goes on counting.
  if (originMs_ < 0) originMs_ = sampleMillis(0);
  if (originMs_ < 0) return {};
  long long elapsed = ms - originMs_;
  if (elapsed < 0) elapsed += kMsPerDay;
  return elapsedText(elapsed);
}

QWidget* GraphView::buildPickBar() {
  cbDrawMeter = new QComboBox;
  cbDrawMeter->setObjectName(QStringLiteral("cbDrawMeter"));
  cbDrawMeter->setToolTip(
      QStringLiteral("Draw the channels of every meter, of one meter, or those failing a limit"));
  edDrawChannels = new QLineEdit;
  edDrawChannels->setObjectName(QStringLiteral("edDrawChannels"));
  edDrawChannels->setPlaceholderText(QStringLiteral("all, or e.g. 1-24,49"));
  edDrawChannels->setToolTip(
      QStringLiteral("Draw only these channel numbers (CH numbers, ranges such as 1-24,49); "
                     "empty draws every channel in use. Press Enter to take the list."));
  edDrawChannels->setMaximumWidth(160);
  cbTimeAxis = new QComboBox;
  cbTimeAxis->setObjectName(QStringLiteral("cbTimeAxis"));
  cbTimeAxis->addItems({QStringLiteral("Sample numbers"), QStringLiteral("Elapsed time"),
                        QStringLiteral("Clock time")});
  cbTimeAxis->setCurrentIndex(static_cast<int>(topAxis_));
  cbTimeAxis->setToolTip(
      QStringLiteral("What the axis above the plot shows at the sample numbers below"));
  lbDrawn = new QLabel;
  lbDrawn->setObjectName(QStringLiteral("lbDrawn"));

  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(new QLabel(QStringLiteral("Draw:")));
  row->addWidget(cbDrawMeter);
  row->addWidget(new QLabel(QStringLiteral("Channels:")));
  row->addWidget(edDrawChannels);
  row->addWidget(lbDrawn);
  row->addStretch(1);
  row->addWidget(new QLabel(QStringLiteral("Top axis:")));
  row->addWidget(cbTimeAxis);

  connect(cbDrawMeter, &QComboBox::currentIndexChanged, this, [this]() { applyPick(); });
  connect(edDrawChannels, &QLineEdit::editingFinished, this, [this]() { applyPick(); });
  connect(cbTimeAxis, &QComboBox::currentIndexChanged, this,
          [this](int index) { setTimeAxis(static_cast<TimeAxis>(index)); });

  Chart1->xAxis2->setTicker(QSharedPointer<SampleTimeTicker>::create(*this));
  Chart1->xAxis2->setTickLabelColor(QColor(0x40, 0x40, 0x40));
  connect(Chart1->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), Chart1->xAxis2,
          qOverload<const QCPRange&>(&QCPAxis::setRange));
  return bar;
}

// "All meters", a meter per slot of the rack, and the channels failing a limit (offered once the
// window watches limits).
void GraphView::fillPickMeters() {
  const QSignalBlocker quiet(cbDrawMeter);
  const int was = cbDrawMeter->currentIndex();
  cbDrawMeter->clear();
  cbDrawMeter->addItem(QStringLiteral("All meters"));
  const int meters = (channels_.totalChannels() + kSlotsPerMeter - 1) / kSlotsPerMeter;
  for (int d = 0; d < meters; ++d) cbDrawMeter->addItem(QStringLiteral("Meter %1").arg(d));
  cbDrawMeter->addItem(QStringLiteral("Failing a limit"));
  showFailingChoice();
  cbDrawMeter->setCurrentIndex(was > 0 && was < cbDrawMeter->count() - 1 ? was : 0);
}

void GraphView::showFailingChoice() {
  auto* model = qobject_cast<QStandardItemModel*>(cbDrawMeter->model());
  if (!model || cbDrawMeter->count() == 0) return;
  QStandardItem* failing = model->item(cbDrawMeter->count() - 1);
  failing->setEnabled(static_cast<bool>(failingLimit));
  failing->setToolTip(failingLimit ? QString() : QStringLiteral("Offered once limits are watched"));
}

void GraphView::setFailingLimit(std::function<bool(int g)> failing) {
  failingLimit = std::move(failing);
  showFailingChoice();
}

void GraphView::limitsChanged() {
  if (pickFailing_) applyPick();
}

bool GraphView::picked(int g) const {
  if (pickMeter_ >= 0 && g / kSlotsPerMeter != pickMeter_) return false;
  if (pickFailing_ && !(failingLimit && failingLimit(g))) return false;
  if (!pickChannels_.empty() &&
      (g >= static_cast<int>(pickChannels_.size()) || !pickChannels_[static_cast<size_t>(g)]))
    return false;
  return true;
}

bool GraphView::drawn(int g) const { return channels_.inUse(g) && picked(g); }

// The pick from the bar's controls: a list that does not read stays red and picks nothing away.
void GraphView::applyPick() {
  const int index = cbDrawMeter->currentIndex();
  const int last = cbDrawMeter->count() - 1;
  pickFailing_ = index == last && last > 0;
  pickMeter_ = index > 0 && index < last ? index - 1 : -1;
  std::string error;
  std::vector<bool> chosen;
  const std::string text = edDrawChannels->text().trimmed().toStdString();
  if (text.empty()) {
    pickChannels_.clear();
    edDrawChannels->setStyleSheet(QString());
    edDrawChannels->setToolTip(edDrawChannels->toolTip().section(QLatin1Char('\n'), 0, 0));
  } else if (ParseChannelNumbers(text, channels_.totalChannels(), chosen, error)) {
    pickChannels_ = std::move(chosen);
    edDrawChannels->setStyleSheet(QString());
  } else {
    edDrawChannels->setStyleSheet(QStringLiteral("QLineEdit { color: #b00000; }"));
  }
  showDrawn();
}

// Every series of a slot in use that is picked is drawn and listed; the others hidden.
void GraphView::showDrawn() {
  int shown = 0, inUse = 0;
  for (int g = 0; g < channels_.totalChannels() && g < Chart1->graphCount(); ++g) {
    const bool draw = drawn(g);
    Chart1->graph(g)->setVisible(draw);
    shown += draw;
    inUse += channels_.inUse(g);
  }
  lbDrawn->setText(
      shown == inUse ? QString() : QStringLiteral("%1 of %2 channels drawn").arg(shown).arg(inUse));
  syncLegend();
}

void GraphView::setTimeAxis(TimeAxis axis) {
  topAxis_ = axis;
  if (cbTimeAxis->currentIndex() != static_cast<int>(axis)) {
    const QSignalBlocker quiet(cbTimeAxis);
    cbTimeAxis->setCurrentIndex(static_cast<int>(axis));
  }
  showTopAxis();
}

// Above a live run's sample numbers only: the bulk view and scope traces count time already.
// The axis keeps its room either way (its labels are only left empty), so that the plot does not
// move under the pointer when the choice changes.
void GraphView::showTopAxis() {
  const bool show = topAxis_ != TimeAxis::SamplesOnly && !timeAxis_;
  Chart1->xAxis2->setVisible(true);
  Chart1->xAxis2->setTickLabels(true);
  Chart1->xAxis2->setTicks(true);  // labels left empty by the ticker while not shown
  Chart1->xAxis2->setLabel(!show                         ? QStringLiteral(" ")
                           : topAxis_ == TimeAxis::Clock ? QStringLiteral("Clock time")
                                                         : QStringLiteral("Elapsed time"));
  Chart1->xAxis2->setRange(Chart1->xAxis->range());
  if (liveSink_) liveSink_->redrawSoon();
}

bool GraphView::topAxisShown() const { return topAxis_ != TimeAxis::SamplesOnly && !timeAxis_; }

void GraphView::resetTimeOrigin() { originMs_ = -1; }

}  // namespace zerin
