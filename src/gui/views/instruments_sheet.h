// InstrumentsSheet: the "Instruments" setup sheet. The meters list, the channel check list with
// its buttons and context menu, and the choice of channels by meter and by number (a tick box
// per meter, ticked, unticked or partly; the ticked channels typed as a list such as
// "1-24,49-72").
//
// Every choice acts on the channel map and the sheet then shows what the map holds (an absent
// channel snaps back to grayed); channelsChosen() tells the window that the tables and the
// legend must follow. Controls keep their object names; tests find them by those names.
#pragma once

#include <QWidget>
#include <vector>

class QAction;
class QGridLayout;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace zerin {

class ChannelMap;
class DeviceRack;
class MetersView;

class InstrumentsSheet final : public QWidget {
  Q_OBJECT

 public:
  // The map and the rack outlive the sheet.
  InstrumentsSheet(ChannelMap& channels, const DeviceRack& rack, QWidget* parent = nullptr);

  MetersView* metersView() const { return metersView_; }

  // The rack is open and the map filled: one list entry per channel slot, one box per meter.
  void fillChannels();
  // Shows what the channel map holds (after a change made elsewhere, or by the sheet itself).
  void showChannels();

 signals:
  // The operator changed the ticked channels; the sheet already shows the change.
  void channelsChosen();

 private:
  QWidget* buildChannelChoice();
  void buildMeterBoxes();
  void showChannelChoice();
  std::vector<int> selectedEntries() const;
  void entryClicked(int g);
  void checkAll(bool on);
  void checkSelected(bool on);
  void meterBoxClicked(int meter, bool ticked);
  void tickListed();
  void chosen();

  ChannelMap& channels_;
  const DeviceRack& rack_;
  MetersView* metersView_;
  QListWidget* lstChannel_;
  QPushButton* btnCheckAll_;
  QPushButton* btnUncheckAll_;
  QMenu* pmnuSelectCh_;
  QGridLayout* meterBoxesGrid_ = nullptr;
  std::vector<QCheckBox*> meterBoxes_;  // "cbMeter<N>", one per open meter
  QLineEdit* edChannelList_ = nullptr;
  bool updatingList_ = false;
};

}  // namespace zerin
