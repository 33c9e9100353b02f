// Pictures of the window as an operator meets it, drawn on the offscreen platform over a full
// rack of 16 meters: the Instruments sheet with the meters list, the graph during a run, the
// table, the status line; and the window on a laptop's 1366 x 768 screen.
// With ZERIN_SCREENSHOT_DIR set they are written there as PNG files (scripts/screenshots puts
// them into docs/); without it they are only drawn and checked.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>

#include "gui/controls/time_select.h"
#include "gui/views/measurement_sheet.h"
#include "window_fixture.h"

namespace zerin {
namespace {

class WindowScreenshotsTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    addRack(16);
    ASSERT_EQ(start(), StartupResult::Ready);
    window->resize(1600, 1000);
    window->show();
    QCoreApplication::processEvents();
  }

  // The window as drawn now; written as `name`.png when pictures are asked for.
  QImage picture(const char* name) {
    QTest::qWait(200);  // the screen-rate redraws come in
    const QImage image = window->grab().toImage();
    if (const char* dir = std::getenv("ZERIN_SCREENSHOT_DIR")) {
      const QString file = QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name));
      EXPECT_TRUE(image.save(file + QStringLiteral(".png"))) << name;
    }
    return image;
  }

  // Distinct colours in the picture: a blank or failed drawing has one or two.
  static int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    return seen.size();
  }
};

TEST_F(WindowScreenshotsTest, TheInstrumentsSheetTheGraphAndTheStatusLineAreDrawn) {
  window->pcMain->setCurrentWidget(window->tbSetup);
  window->pcSetup->setCurrentWidget(window->tbSetupInstruments);
  const QImage instruments = picture("instruments");
  EXPECT_EQ(instruments.width(), window->width() * instruments.devicePixelRatio());
  EXPECT_GT(colours(instruments), 8);

  // A timed run of 120 samples, every channel ticked, then the graph.
  setPeriodMs(100);
  window->imSTARTMouseDown();
  for (int n = 0; n < 120; ++n) {
    clock.advanceMillis(100);
    window->run->timerAcqTimer();
  }
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  const QImage graph = picture("graph");
  EXPECT_GT(colours(graph), colours(instruments) / 4);
  window->pcMain->setCurrentWidget(window->tbDataTable);
  EXPECT_GT(colours(picture("table")), 8);
  window->imSTOPMouseDown();

  // On a laptop: the whole window on its screen, the graph drawn for one meter.
  window->FitInto(QSize(1366, 768));
  window->pcMain->setCurrentWidget(window->tbDataGraph);
  auto* meter = window->findChild<QComboBox*>(QStringLiteral("cbDrawMeter"));
  ASSERT_NE(meter, nullptr);
  meter->setCurrentIndex(1);
  const QImage laptop = picture("laptop");
  EXPECT_LE(window->frameGeometry().height(), 768);
  EXPECT_EQ(laptop.height(), window->height() * laptop.devicePixelRatio());
  EXPECT_GT(colours(laptop), 8);
}

}  // namespace
}  // namespace zerin
