// Choosing channels across a rack of up to 16 meters: a tick box per meter (ticked, unticked,
// or partly when some of its channels are ticked) and the ticked channels typed as a list
// such as "1-24,49-72". Both act through the channel map and show what any other choice did.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {
constexpr int kMeterBoxColumns = 4;
}  // namespace

QWidget* TfmZerin::BuildChannelChoice() {
  auto* box = ui::group("gbChannelChoice", QStringLiteral("Channels by meter and by number"));
  meterBoxesGrid_ = new QGridLayout;
  edChannelList = new QLineEdit;
  edChannelList->setObjectName(QStringLiteral("edChannelList"));
  edChannelList->setPlaceholderText(QStringLiteral("e.g. 1-24,49-72"));
  edChannelList->setToolTip(
      QStringLiteral("The ticked channels by number. Type a list of numbers and ranges, such as "
                     "1-24,49-72, and press Enter or Tick Listed: exactly those channels are "
                     "ticked, every other one unticked."));
  btnTickListed = ui::button("btnTickListed", QStringLiteral("Tick Listed"));
  btnTickListed->setToolTip(QStringLiteral("Tick exactly the channels of the list"));
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(meterBoxesGrid_);
  layout->addLayout(
      ui::row({ui::label(nullptr, QStringLiteral("Channels:")), edChannelList, btnTickListed}));
  connect(edChannelList, &QLineEdit::returnPressed, this, &TfmZerin::TickListedClick);
  connect(btnTickListed, &QPushButton::clicked, this, &TfmZerin::TickListedClick);
  return box;
}

// One box per open meter, made once the rack is open.
void TfmZerin::BuildMeterBoxes() {
  for (QCheckBox* b : meterBoxes) delete b;
  meterBoxes.clear();
  for (int d = 0; d < rack.USBDevices; ++d) {
    const TUSBOPM* m = rack.meter(d);
    const QString name = QStringLiteral("cbMeter%1").arg(d);
    auto* b = ui::check(name.toLatin1().constData(), QStringLiteral("Meter %1").arg(d));
    b->setToolTip(QStringLiteral("Tick or untick every channel of meter %1 (%2, serial %3)")
                      .arg(d)
                      .arg(QString::fromStdString(m ? m->deviceDesc : std::string()))
                      .arg(QString::fromStdString(m ? m->serialNumberUSB : std::string())));
    meterBoxesGrid_->addWidget(b, d / kMeterBoxColumns, d % kMeterBoxColumns);
    // A click on a partly ticked box ticks the whole meter; it never rests on "partly".
    connect(b, &QCheckBox::clicked, this, [this, d](bool on) { MeterBoxClick(d, on); });
    meterBoxes.push_back(b);
  }
  ShowChannelChoice();
}

void TfmZerin::MeterBoxClick(int meter, bool ticked) {
  channelMap.CheckMeter(meter, ticked);
  ChannelsChosen();
}

void TfmZerin::TickListedClick() {
  std::string error;
  if (!channelMap.ChooseList(edChannelList->text().toStdString(), error)) {
    prompts().message(MsgKind::Warning, MsgButtons::Ok,
                      "The channel list was not taken: " + error + ".");
    edChannelList->setFocus();
    return;
  }
  ChannelsChosen();
}

// After any change of the ticked channels: the list, the tables and the legend follow.
void TfmZerin::ChannelsChosen() {
  ShowChannelEntries();
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::ShowChannelChoice() {
  for (int d = 0; d < static_cast<int>(meterBoxes.size()); ++d) {
    const QSignalBlocker quiet(meterBoxes[d]);
    const CheckState s = channelMap.meterState(d);
    meterBoxes[d]->setCheckState(s == CheckState::Ticked   ? Qt::Checked
                                 : s == CheckState::Grayed ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
  }
  if (!edChannelList->hasFocus())
    edChannelList->setText(QString::fromStdString(channelMap.tickedList()));
}

}  // namespace zerin
