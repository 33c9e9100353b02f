// The choice of channels across a rack of up to 16 meters on the Instruments sheet: a tick box
// per meter (ticked, unticked, or partly when some of its channels are ticked) and the ticked
// channels typed as a list such as "1-24,49-72". Both act through the channel map and show what
// any other choice did.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/ui_helpers.h"
#include "gui/views/instruments_sheet.h"
#include "rack/channel_map.h"
#include "rack/rack.h"
#include "seams/prompts.h"

namespace zerin {

namespace {
constexpr int kMeterBoxColumns = 4;
}  // namespace

QWidget* InstrumentsSheet::buildChannelChoice() {
  auto* box = ui::group("gbChannelChoice", QStringLiteral("Channels by meter and by number"));
  meterBoxesGrid_ = new QGridLayout;
  edChannelList_ = new QLineEdit;
  edChannelList_->setObjectName(QStringLiteral("edChannelList"));
  edChannelList_->setPlaceholderText(QStringLiteral("e.g. 1-24,49-72"));
  edChannelList_->setToolTip(
      QStringLiteral("The ticked channels by number. Type a list of numbers and ranges, such as "
                     "1-24,49-72, and press Enter or Tick Listed: exactly those channels are "
                     "ticked, every other one unticked."));
  QPushButton* btnTickListed = ui::button("btnTickListed", QStringLiteral("Tick Listed"));
  btnTickListed->setToolTip(QStringLiteral("Tick exactly the channels of the list"));
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(meterBoxesGrid_);
  layout->addLayout(
      ui::row({ui::label(nullptr, QStringLiteral("Channels:")), edChannelList_, btnTickListed}));
  connect(edChannelList_, &QLineEdit::returnPressed, this, &InstrumentsSheet::tickListed);
  connect(btnTickListed, &QPushButton::clicked, this, &InstrumentsSheet::tickListed);
  return box;
}

// One box per open meter, made once the rack is open.
void InstrumentsSheet::buildMeterBoxes() {
  for (QCheckBox* b : meterBoxes_) delete b;
  meterBoxes_.clear();
  for (int d = 0; d < rack_.USBDevices; ++d) {
    const TUSBOPM* m = rack_.meter(d);
    const QString name = QStringLiteral("cbMeter%1").arg(d);
    auto* b = ui::check(name.toLatin1().constData(), QStringLiteral("Meter %1").arg(d));
    b->setToolTip(QStringLiteral("Tick or untick every channel of meter %1 (%2, serial %3)")
                      .arg(d)
                      .arg(QString::fromStdString(m ? m->deviceDesc : std::string()))
                      .arg(QString::fromStdString(m ? m->serialNumberUSB : std::string())));
    meterBoxesGrid_->addWidget(b, d / kMeterBoxColumns, d % kMeterBoxColumns);
    // A click on a partly ticked box ticks the whole meter; it never rests on "partly".
    connect(b, &QCheckBox::clicked, this, [this, d](bool on) { meterBoxClicked(d, on); });
    meterBoxes_.push_back(b);
  }
  showChannelChoice();
}

void InstrumentsSheet::meterBoxClicked(int meter, bool ticked) {
  channels_.CheckMeter(meter, ticked);
  chosen();
}

void InstrumentsSheet::tickListed() {
  std::string error;
  if (!channels_.ChooseList(edChannelList_->text().toStdString(), error)) {
    prompts().message(MsgKind::Warning, MsgButtons::Ok,
                      "The channel list was not taken: " + error + ".");
    edChannelList_->setFocus();
    return;
  }
  chosen();
}

void InstrumentsSheet::showChannelChoice() {
  for (int d = 0; d < static_cast<int>(meterBoxes_.size()); ++d) {
    const QSignalBlocker quiet(meterBoxes_[d]);
    const CheckState s = channels_.meterState(d);
    meterBoxes_[d]->setCheckState(s == CheckState::Ticked   ? Qt::Checked
                                  : s == CheckState::Grayed ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
  }
  if (!edChannelList_->hasFocus())
    edChannelList_->setText(QString::fromStdString(channels_.tickedList()));
}

}  // namespace zerin
