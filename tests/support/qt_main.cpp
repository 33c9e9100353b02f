// Test entry for tests that need a QApplication (widgets on the offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_environment.h"

int main(int argc, char** argv) {
  zerin::testing::PinTimeAndLocale();
  zerin::testing::PinHome();
  zerin::testing::PinDrawingEnvironment();
  QApplication app(argc, argv);
  zerin::testing::PinApplicationLook();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
