#include "support/test_environment.h"

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#ifdef ZERIN_TEST_WITH_QT
#include <QApplication>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#endif

namespace zerin::testing {

void PinTimeAndLocale() {
  setenv("TZ", "UTC", 1);
  ::tzset();
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("LANG", "C.UTF-8", 1);
  unsetenv("LANGUAGE");
  std::setlocale(LC_ALL, "C.UTF-8");
}

namespace {
std::string& homeFolder() {
  static std::string folder;
  return folder;
}
void removeHome() {
  std::error_code ignored;
  if (!homeFolder().empty()) std::filesystem::remove_all(homeFolder(), ignored);
}
}  // namespace

void PinHome() {
  std::error_code error;
  std::string pattern =
      (std::filesystem::temp_directory_path(error) / "zerin-test-home.XXXXXX").string();
  if (error || !::mkdtemp(pattern.data())) return;  // the machine's own home stays
  homeFolder() = pattern;
  std::atexit(removeHome);
  setenv("HOME", pattern.c_str(), 1);
  for (const auto& [name, below] :
       {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_DATA_HOME", "/.local/share"},
        std::pair{"XDG_STATE_HOME", "/.local/state"}, std::pair{"XDG_CACHE_HOME", "/.cache"}})
    setenv(name, (pattern + below).c_str(), 1);
}

#ifdef ZERIN_TEST_WITH_QT
void PinDrawingEnvironment() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* fonts = std::getenv("ZERIN_TEST_FONTCONFIG");
  setenv("FONTCONFIG_FILE", fonts && *fonts ? fonts : ZERIN_TEST_FONTCONFIG_DEFAULT, 1);
  for (const char* name :
       {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
        "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI", "QT_DEVICE_PIXEL_RATIO"})
    unsetenv(name);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

void PinApplicationLook() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
#endif

}  // namespace zerin::testing
