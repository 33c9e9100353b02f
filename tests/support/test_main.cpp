// Test entry for tests without widgets.
#include <gtest/gtest.h>

#include "support/test_environment.h"

int main(int argc, char** argv) {
  zerin::testing::PinTimeAndLocale();
  zerin::testing::PinHome();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
