#include "gui/views/status_bar_view.h"

#include <QLabel>

namespace zerin {

QString DurationText(long long seconds) {
  if (seconds < 0) seconds = 0;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

StatusBarView::StatusBarView(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("sbStation"));
  setSizeGripEnabled(false);
  lbRunState = field("lbRunState", QStringLiteral("Whether a run goes on"));
  lbElapsed = field("lbElapsed", QStringLiteral("Time since the run started"));
  lbRemaining = field("lbRemaining", QStringLiteral("Time left of the test length"));
  lbSamples = field("lbSamples", QStringLiteral("Samples taken in this run"));
  lbDataFile = field("lbStatusDataFile", QStringLiteral("The file the samples are written to"));
  lbReplaced =
      field("lbReplaced", QStringLiteral("Readings that did not arrive in this run; the last valid "
                                         "value of their channel stands in for them"));
  lbFailed =
      field("lbFailed", QStringLiteral("Channels that went beyond their limits in this run"));
  ShowRunState(RunState::Idle);
  ShowElapsed(-1);
  ShowRemaining({});
  ShowSamples(0);
  ShowDataFile({});
  ShowReplaced(0);
  ShowFailed(0, false);
}

QLabel* StatusBarView::field(const char* name, const QString& tip) {
  auto* label = new QLabel(this);
  label->setObjectName(QLatin1String(name));
  label->setToolTip(tip);
  // Reachable from the keyboard, so that a screen reader can be taken to each field (the
  // interaction flags set a focus policy of their own: the policy comes after them).
  label->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
  label->setFocusPolicy(Qt::TabFocus);
  addPermanentWidget(label);
  return label;
}

void StatusBarView::ShowRunState(RunState state) {
  switch (state) {
    case RunState::Idle:
      lbRunState->setText(QStringLiteral("Idle"));
      break;
    case RunState::Running:
      lbRunState->setText(QStringLiteral("Running"));
      break;
    case RunState::Finishing:
      lbRunState->setText(QStringLiteral("Finishing"));
      break;
  }
}

void StatusBarView::ShowElapsed(long long seconds) {
  lbElapsed->setText(seconds < 0 ? QStringLiteral("Elapsed -")
                                 : QStringLiteral("Elapsed ") + DurationText(seconds));
}

void StatusBarView::ShowRemaining(const QString& text) {
  lbRemaining->setText(QStringLiteral("Left ") + text);
  lbRemaining->setVisible(!text.isEmpty());
}

void StatusBarView::ShowSamples(long long count) {
  lbSamples->setText(QStringLiteral("Samples %1").arg(count));
}

void StatusBarView::ShowDataFile(const QString& name) {
  lbDataFile->setText(name.isEmpty() ? QStringLiteral("No data file")
                                     : QStringLiteral("File ") + name);
}

void StatusBarView::ShowReplaced(long long count) {
  lbReplaced->setText(QStringLiteral("Replaced %1").arg(count));
}

void StatusBarView::ShowFailed(int count, bool judging) {
  // Told every cycle; the label changes only when the figure does.
  if (count == shownFailed_ && judging == !lbFailed->isHidden()) return;
  shownFailed_ = count;
  lbFailed->setText(QStringLiteral("Failed %1").arg(count));
  lbFailed->setStyleSheet(count > 0 ? QStringLiteral("color: #b00000; font-weight: bold")
                                    : QString());
  lbFailed->setVisible(judging);
}

void StatusBarView::Confirm(const QString& text) { showMessage(text, kConfirmationMs); }

QString StatusBarView::RunStateText() const { return lbRunState->text(); }
QString StatusBarView::ElapsedText() const { return lbElapsed->text(); }
QString StatusBarView::RemainingText() const {
  return lbRemaining->isHidden() ? QString() : lbRemaining->text();
}
QString StatusBarView::SamplesText() const { return lbSamples->text(); }
QString StatusBarView::DataFileText() const { return lbDataFile->text(); }
QString StatusBarView::ReplacedText() const { return lbReplaced->text(); }
QString StatusBarView::FailedText() const {
  return lbFailed->isHidden() ? QString() : lbFailed->text();
}

}  // namespace zerin
