// The controls that act on the rack: the wavelength list (the last meter's wavelengths, meter
// 0's setting), the gain and autorange buttons, remote mode, backlight and system information.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>

#include "gui/window_fixture.h"

namespace zerin {

using zerin::testing::named;
namespace {

class WindowRackTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(2, [](int i, sim::MeterConfig& c) {
      if (i == 1) c.waveTable = {1310, 1550, 0, 0, 0, 0, 0, 0};
    });
    ASSERT_EQ(start(), StartupResult::Ready);
    bridge.meter(0).clearLog();
    bridge.meter(1).clearLog();
  }
};

TEST_F(WindowRackTest, TheWavelengthListShowsTheLastMeterButSetsMeterZero) {
  ASSERT_EQ(named<QComboBox>(*window, "lbWaveLength")->count(), 2);
  EXPECT_EQ(named<QComboBox>(*window, "lbWaveLength")->itemText(0), QStringLiteral("1310"));
  EXPECT_EQ(named<QComboBox>(*window, "lbWaveLength")->itemText(1), QStringLiteral("1550"));
  // Filling the list sent nothing.
  EXPECT_TRUE(bridge.meter(0).received.empty());

  std::array<uint8_t, 24> second{};
  for (int c = 0; c < 24; ++c) second[c] = window->rack.meter(1)->chBuffer[c].waveIndex;
  named<QComboBox>(*window, "lbWaveLength")->setCurrentIndex(1);
  // The label shows meter 0's wavelength at that index.
  EXPECT_EQ(control<QLabel>("lbWave")->text(), QStringLiteral("980"));
  for (int c = 0; c < 24; ++c) {
    EXPECT_EQ(bridge.meter(0).waveIndex(c), 1) << c;
    EXPECT_EQ(window->rack.meter(0)->chBuffer[c].waveIndex, 1) << c;
    EXPECT_EQ(window->rack.meter(1)->chBuffer[c].waveIndex, second[c]) << c;
  }
  EXPECT_FALSE(bridge.meter(0).received.empty());
  EXPECT_TRUE(bridge.meter(1).received.empty());
}

TEST_F(WindowRackTest, GainAndAutorangeActOnMeterZeroOnly) {
  named<QRadioButton>(*window, "RadioButton8")->setChecked(true);  // "Gain 5"
  for (int c = 0; c < 24; ++c) EXPECT_EQ(bridge.meter(0).gain(c), 5) << c;
  EXPECT_FALSE(bridge.meter(0).autoRange());
  EXPECT_TRUE(bridge.meter(1).received.empty());

  named<QRadioButton>(*window, "rbAutoRange")->setChecked(true);
  EXPECT_TRUE(bridge.meter(0).autoRange());
  EXPECT_TRUE(bridge.meter(1).received.empty());
}

TEST_F(WindowRackTest, RemoteOnMeterZeroBacklightOnEveryMeter) {
  named<QCheckBox>(*window, "cbRemote")->setChecked(false);
  EXPECT_FALSE(bridge.meter(0).remote());
  EXPECT_TRUE(bridge.meter(1).remote());  // since its parameters were loaded
  named<QCheckBox>(*window, "cbBackLight")->setChecked(true);
  EXPECT_EQ(bridge.meter(0).backlight(), 1);
  EXPECT_EQ(bridge.meter(1).backlight(), 1);
  named<QCheckBox>(*window, "cbBackLight")->setChecked(false);
  EXPECT_EQ(bridge.meter(0).backlight(), 0);
  EXPECT_EQ(bridge.meter(1).backlight(), 0);
}

TEST_F(WindowRackTest, SystemInfoListsTwelveFirmwareLines) {
  const int before = memo().size();
  named<QPushButton>(*window, "btnSysInfo")->click();
  const QStringList lines = memo().mid(before);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.front().contains(QLatin1Char(',')));
  int firmware = 0;
  for (const QString& line : lines)
    if (line.startsWith(QStringLiteral("Ch "))) ++firmware;
  EXPECT_EQ(firmware, 12);
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("Ch 11: FW ")));
}

TEST_F(WindowRackTest, PictureButtonsShowTheirPressedPictureUntilMouseUp) {
  const qint64 up = window->images[0].cacheKey();
  const qint64 down = window->images[1].cacheKey();
  QLabel* start = control<QLabel>("imSTART");
  QLabel* ref = control<QLabel>("imREF");
  EXPECT_EQ(start->pixmap().cacheKey(), up);
  QTest::mousePress(start, Qt::LeftButton);
  EXPECT_EQ(start->pixmap().cacheKey(), down);
  QTest::mouseRelease(start, Qt::LeftButton);
  EXPECT_EQ(start->pixmap().cacheKey(), up);
  QTest::mousePress(ref, Qt::LeftButton);
  EXPECT_EQ(ref->pixmap().cacheKey(), window->images[7].cacheKey());
}

}  // namespace
}  // namespace zerin
