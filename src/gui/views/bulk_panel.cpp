#include "gui/views/bulk_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "bulk/bulk_session.h"
#include "bulk/bulk_view.h"
#include "bulk/resampler.h"
#include "bulk/scope_trace.h"
#include "gui/ui_helpers.h"

namespace zerin {

namespace {

constexpr int kTriggerHeight = 80;
constexpr int kAnalysisHeight = 160;
constexpr int kFieldMax = 32767;

// Hours, minutes and seconds fields in a row.
QHBoxLayout* timeFields(QSpinBox* h, QSpinBox* m, QSpinBox* s) {
  auto* layout = new QHBoxLayout;
  layout->addWidget(h);
  layout->addWidget(new QLabel(QStringLiteral("h")));
  layout->addWidget(m);
  layout->addWidget(new QLabel(QStringLiteral("m")));
  layout->addWidget(s);
  layout->addWidget(new QLabel(QStringLiteral("s")));
  return layout;
}

void setField(QSpinBox* field, int value) { field->setValue(std::clamp(value, 0, kFieldMax)); }

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

BulkPanel::BulkPanel(BulkSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildTriggerPanel());
  layout->addWidget(BuildAnalysisPanel());

  connect(rbmW, &QRadioButton::toggled, this, [this](bool on) {
    if (on) emit unitChosen(true);
  });
  connect(rbdBm, &QRadioButton::toggled, this, [this](bool on) {
    if (on) emit unitChosen(false);
  });
  connect(Button1, &QPushButton::clicked, this, &BulkPanel::updateRequested);
  connect(bSLeft, &QPushButton::clicked, this, [this]() { Shift(false); });
  connect(bSRight, &QPushButton::clicked, this, [this]() { Shift(true); });
  connect(cbSamplingRate, &QComboBox::currentIndexChanged, this,
          [this](int index) { SelectRate(index, session_.upsamp, session_.downsamp); });
  connect(bCancelJob, &QPushButton::clicked, this, [this]() { session_.canceljob = true; });
  connect(bBulkToFile, &QPushButton::clicked, this, &BulkPanel::writeRequested);
  // A click on the test length: the whole run.
  lbltotalt->installEventFilter(this);
}

QGroupBox* BulkPanel::BuildTriggerPanel() {
  TriggerSettings = ui::group("TriggerSettings", QStringLiteral("Trigger Settings"));
  TriggerSettings->setFixedHeight(kTriggerHeight);
  TrigCH = ui::intField("TrigCH", 1, 24, 1);
  TrigTH = new QDoubleSpinBox;
  TrigTH->setObjectName(QStringLiteral("TrigTH"));
  TrigTH->setRange(-1e6, 1e6);
  TrigTH->setSingleStep(1);
  TrigRise = ui::radio("TrigRise", QStringLiteral("Rising"), true);
  TrigFall = ui::radio("TrigFall", QStringLiteral("Falling"));
  auto* edges = new QButtonGroup(TriggerSettings);
  edges->addButton(TrigRise);
  edges->addButton(TrigFall);
  rbdBm = ui::radio("rbdBm", QStringLiteral("dBm"), true);
  rbmW = ui::radio("rbmW", QStringLiteral("mW"));
  auto* units = new QButtonGroup(TriggerSettings);
  units->addButton(rbdBm);
  units->addButton(rbmW);
  cbTriggerEN = ui::check("cbTriggerEN", QStringLiteral("Enable"));

  auto* layout = new QHBoxLayout(TriggerSettings);
  layout->addLayout(ui::captioned(QStringLiteral("Channel :"), TrigCH));
  layout->addLayout(ui::captioned(QStringLiteral("Threshold :"), TrigTH));
  layout->addLayout(ui::column(nullptr, {TrigRise, TrigFall}));
  layout->addLayout(ui::column(nullptr, {rbdBm, rbmW}));
  layout->addWidget(cbTriggerEN);
  lbTriggerState = ui::label("lbTriggerState", QString());
  lbTriggerState->setToolTip(
      QStringLiteral("Armed: the trigger channel was on the far side of the threshold in the "
                     "last trace; triggered: it crossed the threshold there"));
  lbTriggerState->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(lbTriggerState);
  layout->addStretch(1);
  TriggerSettings->hide();
  return TriggerSettings;
}

QFrame* BulkPanel::BuildAnalysisPanel() {
  tbBulkAnalysis = ui::panel("tbBulkAnalysis");
  tbBulkAnalysis->setFrameStyle(QFrame::Panel | QFrame::Raised);
  tbBulkAnalysis->setFixedHeight(kAnalysisHeight);

  lbltotalcount = ui::label("lbltotalcount", QStringLiteral("Count : "));
  lbltotalt = ui::label("lbltotalt", QStringLiteral("Test Length : "));
  lbltotalt->setCursor(Qt::PointingHandCursor);
  edStartH = ui::intField("edStartH", 0, kFieldMax, 0, false);
  edStartM = ui::intField("edStartM", 0, kFieldMax, 0, false);
  edStartS = ui::intField("edStartS", 0, kFieldMax, 0, false);
  edIntH = ui::intField("edIntH", 0, kFieldMax, 0, false);
  edIntM = ui::intField("edIntM", 0, kFieldMax, 0, false);
  edIntS = ui::intField("edIntS", 0, kFieldMax, 0, false);
  Button1 = ui::button("Button1", QStringLiteral("Update Graph"));
  bSLeft = ui::button("bSLeft", QStringLiteral("Shift Left"));
  bSRight = ui::button("bSRight", QStringLiteral("Shift Right"));
  cbSamplingRate = new QComboBox;
  cbSamplingRate->setObjectName(QStringLiteral("cbSamplingRate"));
  for (const RateItem& item : kRateItems) cbSamplingRate->addItem(QLatin1String(item.text));
  cbSamplingRate->setPlaceholderText(QStringLiteral("85 Hz"));
  cbSamplingRate->setCurrentIndex(-1);
  edSamplingRate = ui::intField("edSamplingRate", 0, INT_MAX, 0, false);
  lblUnitT = ui::label("lblUnitT", QStringLiteral("Seconds"));
  lblRes = ui::label("lblRes", QStringLiteral("Full Resolution"));
  lblRes->hide();
  lbltpoints = ui::label("lbltpoints", QStringLiteral("Sampled from 0 points of data"));
  lbltpoints->setToolTip(
      QStringLiteral("The scans of the window the drawing used: its whole buckets (a last bucket "
                     "short of its width is not drawn)"));
  edSamplingRate->setToolTip(QStringLiteral("The points drawn, all channels together"));
  lblPointsNote = ui::label("lblPointsNote", QStringLiteral("all channels"));
  lblFidelity = ui::label("lblFidelity", QStringLiteral("100%"));
  BulkProg = new QProgressBar;
  BulkProg->setObjectName(QStringLiteral("BulkProg"));
  BulkProg->setRange(0, 100);
  BulkProg->setValue(0);
  BulkProg->hide();
  bCancelJob = ui::button("bCancelJob", QStringLiteral("Cancel"));
  bCancelJob->hide();
  bBulkToFile = ui::button("bBulkToFile", QStringLiteral("Write to File"));
  cbEnvelope = ui::check("cbEnvelope", QStringLiteral("Envelope"));
  cbEnvelope->setToolTip(QStringLiteral("Show each point's smallest and largest reading"));

  auto* grid = new QGridLayout(tbBulkAnalysis);
  grid->addWidget(ui::label(nullptr, QStringLiteral("Bulk Analysis")), 0, 0);
  grid->addWidget(lbltotalcount, 0, 1);
  grid->addWidget(lbltotalt, 0, 2);
  grid->addWidget(ui::label(nullptr, QStringLiteral("Start Time")), 1, 0);
  grid->addLayout(timeFields(edStartH, edStartM, edStartS), 1, 1);
  grid->addWidget(ui::label(nullptr, QStringLiteral("Interval")), 2, 0);
  grid->addLayout(timeFields(edIntH, edIntM, edIntS), 2, 1);
  grid->addLayout(ui::row({Button1, bSLeft, bSRight}), 3, 1);
  grid->addLayout(ui::captioned(QStringLiteral("Rate"), cbSamplingRate), 1, 2);
  auto* points = ui::captioned(QStringLiteral("Points"), edSamplingRate);
  points->addWidget(lblPointsNote);
  grid->addLayout(points, 2, 2);
  grid->addLayout(ui::captioned(QStringLiteral("Graph units :"), lblUnitT), 1, 3);
  grid->addWidget(lblRes, 2, 3);
  grid->addWidget(cbEnvelope, 0, 3);
  grid->addWidget(lbltpoints, 3, 2);
  grid->addLayout(ui::captioned(QStringLiteral("Average Data Fidelity: "), lblFidelity), 3, 3);
  grid->addWidget(BulkProg, 4, 0, 1, 2);
  grid->addLayout(ui::row({bCancelJob, bBulkToFile, nullptr}), 4, 2, 1, 2);
  tbBulkAnalysis->hide();
  return tbBulkAnalysis;
}

bool BulkPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbltotalt && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !session_.bulkFile.empty())
    ShowWindow(WholeRunWindow(session_.header));
  return QWidget::eventFilter(watched, event);
}

// ---- trigger settings ----

void BulkPanel::ShowTriggerPanel(bool shown) {
  TriggerSettings->setVisible(shown);
  if (shown) lbTriggerState->setText(QStringLiteral("Waiting"));
}

void BulkPanel::ShowTriggerState(bool armed, bool triggered) {
  lbTriggerState->setText(triggered ? QStringLiteral("Triggered")
                          : armed   ? QStringLiteral("Armed")
                                    : QStringLiteral("Not armed"));
}

void BulkPanel::TakeTrigger(ScopeOptions& o) const {
  o.triggerChannel = TrigCH->value();
  o.threshold = TrigTH->value();
  o.rising = TrigRise->isChecked();
  o.milliWatt = rbmW->isChecked();
}

void BulkPanel::SelectDbm() { rbdBm->setChecked(true); }

bool BulkPanel::MilliWatt() const { return rbmW->isChecked(); }

// ---- bulk analysis ----

void BulkPanel::ShowRun(const std::string& totalCountText, const std::string& lengthText, int hours,
                        int minutes, int seconds) {
  lbltotalcount->setText(text(totalCountText));
  lbltotalt->setText(text(lengthText));
  setField(edIntH, hours);
  setField(edIntM, minutes);
  setField(edIntS, seconds);
  tbBulkAnalysis->show();
}

void BulkPanel::HideAnalysis() { tbBulkAnalysis->hide(); }

BulkWindow BulkPanel::Window() const {
  return {edStartH->value(), edStartM->value(), edStartS->value(),
          edIntH->value(),   edIntM->value(),   edIntS->value()};
}

void BulkPanel::ShowStart(const BulkWindow& w) {
  setField(edStartH, w.startH);
  setField(edStartM, w.startM);
  setField(edStartS, w.startS);
}

void BulkPanel::ShowWindow(const BulkWindow& w) {
  ShowStart(w);
  setField(edIntH, w.intH);
  setField(edIntM, w.intM);
  setField(edIntS, w.intS);
}

void BulkPanel::Shift(bool right) {
  BulkWindow w = Window();
  if (right) {
    ShiftRight(w);
  } else {
    ShiftLeft(w);
  }
  ShowStart(w);
  emit updateRequested();
}

int BulkPanel::RateIndex() const { return cbSamplingRate->currentIndex(); }

bool BulkPanel::Envelope() const { return cbEnvelope->isChecked(); }

void BulkPanel::HideFullResolution() { lblRes->hide(); }

void BulkPanel::ShowViewResult(const BulkViewResult& r) {
  lblUnitT->setText(text(r.unitText));
  lblRes->setVisible(r.fullResolution);
  ShowPoints(r.pointsDrawn);
  lbltpoints->setText(text(r.pointsText));
  // What the two numbers count: points of every channel together, scans of whole buckets.
  const bool perBucket = r.buckets > 0 && r.pointsDrawn % r.buckets == 0;
  lblPointsNote->setText(
      perBucket
          ? QStringLiteral("all channels (%1 x %2)").arg(r.pointsDrawn / r.buckets).arg(r.buckets)
          : QStringLiteral("all channels"));
  lblPointsNote->setToolTip(
      QStringLiteral("%1 buckets of %2 scans each").arg(r.buckets).arg(r.bucketWidth));
  lblFidelity->setText(text(r.fidelityText));
}

void BulkPanel::ShowPoints(long long points) {
  edSamplingRate->setValue(static_cast<int>(std::clamp<long long>(points, 0, INT_MAX)));
}

void BulkPanel::JobStarted() {
  for (QPushButton* b : {Button1, bSRight, bSLeft}) b->setEnabled(false);
  BulkProg->setValue(0);
  BulkProg->show();
  bCancelJob->show();
}

void BulkPanel::ShowJobProgress(int position) { BulkProg->setValue(position); }

void BulkPanel::JobEnded() {
  for (QPushButton* b : {Button1, bSRight, bSLeft}) b->setEnabled(true);
  BulkProg->setValue(0);
  BulkProg->hide();
  bCancelJob->hide();
}

}  // namespace zerin
