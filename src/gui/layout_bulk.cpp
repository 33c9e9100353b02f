// The two hidden panels above the button bar: the trigger settings of a scope run and the bulk
// analysis view.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "bulk/resampler.h"
#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"

namespace zerin {

namespace {

constexpr int kTriggerHeight = 80;
constexpr int kBulkAnalysisHeight = 160;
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

}  // namespace

QWidget* TfmZerin::BuildTriggerPanel() {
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
  layout->addStretch(1);
  TriggerSettings->hide();
  return TriggerSettings;
}

QWidget* TfmZerin::BuildBulkAnalysisPanel() {
  tbBulkAnalysis = ui::panel("tbBulkAnalysis");
  tbBulkAnalysis->setFrameStyle(QFrame::Panel | QFrame::Raised);
  tbBulkAnalysis->setFixedHeight(kBulkAnalysisHeight);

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
  edSamplingRate = ui::intField("edSamplingRate", 0, 2147483647, 0, false);
  lblUnitT = ui::label("lblUnitT", QStringLiteral("Seconds"));
  lblRes = ui::label("lblRes", QStringLiteral("Full Resolution"));
  lblRes->hide();
  lbltpoints = ui::label("lbltpoints", QStringLiteral("Sampled from 0 points of data"));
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
  grid->addLayout(ui::captioned(QStringLiteral("Points"), edSamplingRate), 2, 2);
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

}  // namespace zerin
