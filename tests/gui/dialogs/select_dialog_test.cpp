#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "gui/dialogs/select_usb_dialog.h"
#include "gui/dialogs/usb_models.h"
#include "support/sim_fixture.h"
#include "usb/link.h"

namespace zerin {
namespace {

using testing::SimRackTest;

sim::MeterConfig meter(const std::string& description, const std::string& serial) {
  sim::MeterConfig c;
  c.description = description;
  c.serialNumber = serial;
  return c;
}

class SelectDialogTest : public SimRackTest {
 protected:
  void addMeters(const std::vector<std::string>& descriptions) {
    for (size_t i = 0; i < descriptions.size(); ++i)
      addMeter(meter(descriptions[i], "ZR00000" + std::to_string(i + 1)));
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < dlg.devGrid->count(); ++i)
      out.push_back(dlg.devGrid->item(i)->text().toStdString());
    return out;
  }
  std::vector<int> ticked() const {
    std::vector<int> out;
    for (int i = 0; i < dlg.devGrid->count(); ++i)
      if (dlg.devGrid->item(i)->checkState() == Qt::Checked) out.push_back(i);
    return out;
  }
  std::vector<int> selected() const {
    return {dlg.selection.begin(), dlg.selection.begin() + dlg.selectionCount};
  }
  std::vector<int> selectedTypes() const {
    return {dlg.moduleType.begin(), dlg.moduleType.begin() + dlg.selectionCount};
  }

  // Shows the dialog (not modally) so that entries can be clicked like an operator does.
  void showDialog() {
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  // Clicks entry `position`, either on its text or on its check box.
  void clickEntry(int position, bool onBox = false) {
    const QRect r = dlg.devGrid->visualItemRect(dlg.devGrid->item(position));
    const QPoint at = onBox ? QPoint(r.left() + r.height() / 2, r.center().y()) : r.center();
    QTest::mouseClick(dlg.devGrid->viewport(), Qt::LeftButton, {}, at);
  }

  TfrmSelectUSBMultiple dlg;
};

TEST_F(SelectDialogTest, OneMeterIsListedTickedAndSelected) {
  addMeter(meter("Elmar", "ZR004711"));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("USB Module Selection"));
  EXPECT_EQ(dlg.lbStatus->text(), QStringLiteral("None"));
  EXPECT_EQ(dlg.selectionCount, 0);

  dlg.btnRefreshClick();

  EXPECT_EQ(lines(), std::vector<std::string>{"Device:0     SN:ZR004711     Module:Elmar"});
  EXPECT_EQ(ticked(), std::vector<int>{0});
  EXPECT_EQ(dlg.usbDevices, 1);
  EXPECT_EQ(dlg.selectionCount, 1);
  EXPECT_EQ(dlg.selection[0], 0);
  EXPECT_EQ(dlg.moduleType[0], 12);
  EXPECT_EQ(dlg.lbStatus->text(), QStringLiteral("Device Count: 1 of maximal 32"));
  EXPECT_FALSE(usbReportErrors);
}

TEST_F(SelectDialogTest, OperatorTicksBuildTheCompactedSelection) {
  struct Case {
    std::vector<int> clicks;  // entries clicked after the refresh (position 0 starts ticked)
    std::vector<int> selection;
    std::vector<int> types;
    bool endMarked;  // an unticked entry follows the last ticked one: selection[count] = -1
  };
  const Case cases[] = {
      {{2}, {0, 2}, {12, 27}, false},           {{}, {0}, {12}, true}, {{0, 1}, {1}, {14}, true},
      {{1, 2}, {0, 1, 2}, {12, 14, 27}, false}, {{0}, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.clicks));
    ResetUSBLink();
    SimBridge rack;
    setBridge(&rack);
    rack.add(meter("Elmar", "ZR1"));
    rack.add(meter("Isvetra", "ZR2"));
    rack.add(meter("KolbaFTTX", "ZR3"));
    TfrmSelectUSBMultiple d;
    d.btnRefreshClick();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (int p : c.clicks) {
      const QRect r = d.devGrid->visualItemRect(d.devGrid->item(p));
      QTest::mouseClick(d.devGrid->viewport(), Qt::LeftButton, {}, r.center());
    }
    QTest::mouseClick(d.btnOK, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(std::vector<int>(d.selection.begin(), d.selection.begin() + d.selectionCount),
              c.selection);
    EXPECT_EQ(std::vector<int>(d.moduleType.begin(), d.moduleType.begin() + d.selectionCount),
              c.types);
    if (c.endMarked) {
      EXPECT_EQ(d.selection[d.selectionCount], -1);
    }
    setBridge(&bridge);
  }
}

TEST_F(SelectDialogTest, AClickOnTheBoxOrTheTextTogglesOnce) {
  addMeters({"Elmar", "Fenwa"});
  dlg.btnRefreshClick();
  showDialog();
  clickEntry(1, /*onBox=*/true);
  EXPECT_EQ(ticked(), (std::vector<int>{0, 1}));
  clickEntry(1);
  EXPECT_EQ(ticked(), std::vector<int>{0});
  clickEntry(0, /*onBox=*/true);
  EXPECT_TRUE(ticked().empty());
  dlg.devGrid->setCurrentRow(1);
  QTest::keyClick(dlg.devGrid, Qt::Key_Space);
  EXPECT_EQ(ticked(), std::vector<int>{1});
}

TEST_F(SelectDialogTest, DeviceHeldByAnotherProgramListsAsInUseAndCanBeTicked) {
  addMeters({"Elmar", "Gorsk", "Fenwa"});
  bridge.device(1).heldByOther = true;
  dlg.btnRefreshClick();
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"Device:0     SN:ZR000001     Module:Elmar", "Device:1in use",
                                      "Device:2     SN:ZR000003     Module:Fenwa"}));
  EXPECT_EQ(selected(), std::vector<int>{0});

  showDialog();
  clickEntry(1);
  dlg.btnOKClick();
  EXPECT_EQ(selected(), (std::vector<int>{0, 1}));
  EXPECT_EQ(selectedTypes(), (std::vector<int>{12, 0}));
}

// A device this user may not open lists with its texts and "no permission", not as "in use";
// the top panel says why each troubled device will not open and how to mend it.
TEST_F(SelectDialogTest, TroubledDevicesSayWhy) {
  addMeters({"Elmar", "Gorsk", "Fenwa"});
  bridge.device(1).heldByOther = true;
  bridge.device(2).noPermission = true;
  dlg.btnRefreshClick();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Device:0     SN:ZR000001     Module:Elmar", "Device:1in use",
                         "Device:2     SN:ZR000003     Module:Fenwa     no permission"}));
  const std::string notes = dlg.lbAccess->text().toStdString();
  EXPECT_EQ(notes,
            "Device 1: in use by another program\n"
            "Device 2: no permission to open simulated meter 2: join the group \"dialout\"");
  EXPECT_EQ(dlg.devGrid->item(0)->toolTip(), QString());
  EXPECT_EQ(dlg.devGrid->item(2)->toolTip().toStdString(), notes.substr(notes.find("no perm")));

  // All free again: the notes go with the next refresh.
  bridge.device(1).heldByOther = false;
  bridge.device(2).noPermission = false;
  dlg.btnRefreshClick();
  EXPECT_EQ(dlg.lbAccess->text(), QString());
}

TEST_F(SelectDialogTest, WantedModuleTypesChooseThePreTickedEntries) {
  struct Case {
    std::array<int, 10> lookFor;
    std::vector<int> ticked;
  };
  // Devices: Elmar (12), Isvetra (14), Fenwa (13), Borin (23).
  const Case cases[] = {
      {{}, {0}},
      {{13}, {2}},
      {{14, 12}, {0, 1}},
      {{17}, {3}},  // no Gorsk: the last device
      {{23, 23}, {3}},
      {{12, 14, 13, 23, 12, 14, 13, 23, 17}, {0, 1, 2, 3}},  // the ninth is not examined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lookFor));
    ResetUSBLink();
    SimBridge rack;
    setBridge(&rack);
    for (const char* d : {"Elmar", "Isvetra", "Fenwa", "Borin"}) rack.add(meter(d, "ZR"));
    TfrmSelectUSBMultiple d;
    d.lookForModule = c.lookFor;
    d.btnRefreshClick();
    std::vector<int> got;
    for (int i = 0; i < d.devGrid->count(); ++i)
      if (d.devGrid->item(i)->checkState() == Qt::Checked) got.push_back(i);
    EXPECT_EQ(got, c.ticked);
    EXPECT_EQ(d.selectionCount, static_cast<int>(c.ticked.size()));  // recomputed by OK
    setBridge(&bridge);
  }
}

TEST(UsbModels, DescriptionsMapExactlyToModuleTypes) {
  struct Case {
    const char* description;
    int type;
  };
  const Case cases[] = {
      {"Amrel", 10},     {"Borin", 23},     {"Cavix", 11}, {"Davor", 11}, {"Elmar", 12},
      {"ElmarVX", 12},   {"Fenwa", 13},     {"Gorsk", 17}, {"Hyrel", 14}, {"Isvetra", 14},
      {"KolbaBiDi", 26}, {"KolbaFTTX", 27}, {"elmar", 0},  {"Elmar ", 0}, {" Elmar", 0},
      {"ElmarV", 0},     {"", 0},           {"in use", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleTypeOf(c.description), c.type) << c.description;
}

TEST_F(SelectDialogTest, UnknownDescriptionIsListedWithoutModuleType) {
  addMeters({"elmar", "Hyrel"});
  dlg.lookForModule[0] = 12;  // the lower-case one is not an Elmar: the last device is ticked
  dlg.btnRefreshClick();
  EXPECT_EQ(lines()[0], "Device:0     SN:ZR000001     Module:elmar");
  EXPECT_EQ(selected(), std::vector<int>{1});
  EXPECT_EQ(selectedTypes(), std::vector<int>{14});
}

TEST_F(SelectDialogTest, NoDeviceListsNothingAndSelectsNothing) {
  dlg.btnRefreshClick();
  EXPECT_EQ(dlg.lbStatus->text(), QStringLiteral("Device Count: 0 of maximal 32"));
  EXPECT_EQ(dlg.devGrid->count(), 0);
  EXPECT_EQ(dlg.usbDevices, 0);
  EXPECT_EQ(dlg.selectionCount, 0);
  dlg.btnOKClick();
  EXPECT_EQ(dlg.selectionCount, 0);
}

TEST_F(SelectDialogTest, CancelClearsTheSelection) {
  addMeters({"Elmar", "Fenwa"});
  dlg.btnRefreshClick();
  ASSERT_EQ(dlg.selectionCount, 1);
  showDialog();
  QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
  EXPECT_EQ(dlg.selectionCount, 0);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SelectDialogTest, SelectAllTicksEveryEntryAndLeavesOkToTheOperator) {
  addMeters({"Elmar", "Fenwa", "Isvetra"});
  dlg.btnRefreshClick();
  showDialog();
  clickEntry(0);  // nothing ticked now
  ASSERT_TRUE(ticked().empty());
  EXPECT_FALSE(dlg.btnSelectAll->toolTip().isEmpty());
  // From the keyboard: it takes the focus, and the space bar presses it.
  ASSERT_TRUE(dlg.btnSelectAll->focusPolicy() & Qt::TabFocus);
  dlg.btnSelectAll->setFocus();
  QTest::keyClick(dlg.btnSelectAll, Qt::Key_Space);
  EXPECT_EQ(ticked(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(dlg.isVisible()) << "OK is still the operator's";
  // Pressed again it keeps every entry ticked (it does not toggle).
  dlg.btnSelectAll->click();
  EXPECT_EQ(ticked(), (std::vector<int>{0, 1, 2}));
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
}

TEST_F(SelectDialogTest, RefreshClosesTheCurrentHandleAndListsOnce) {
  addMeters({"Elmar", "Fenwa"});
  ASSERT_NE(openDevice(0), 0u);
  ASSERT_EQ(bridge.openHandles(), 1u);
  dlg.btnRefreshClick();
  EXPECT_EQ(bridge.openHandles(), 0u);
  dlg.btnRefreshClick();
  EXPECT_EQ(dlg.devGrid->count(), 2);
  EXPECT_EQ(selected(), std::vector<int>{0});
}

TEST_F(SelectDialogTest, LocatePerDescriptionSearchesTheTickedDevicesOnly) {
  addMeters({"Elmar", "Fenwa", "Isvetra"});
  dlg.btnRefreshClick();  // Elmar ticked; the slots behind it keep per-position types
  EXPECT_EQ(dlg.LocatePerDescription(12, 0), 0);
  EXPECT_EQ(dlg.LocatePerDescription(14, 0), -1);
  EXPECT_EQ(dlg.LocatePerDescription(13, 0), -1);

  showDialog();
  clickEntry(2);
  dlg.btnOKClick();
  EXPECT_EQ(dlg.LocatePerDescription(14, 0), 2);
  EXPECT_EQ(dlg.LocatePerDescription(12, 1), -1);
  EXPECT_EQ(dlg.LocatePerDescription(14, 1), 2);
  EXPECT_EQ(dlg.LocatePerDescription(13, 0), -1);
}

}  // namespace
}  // namespace zerin
