#include "usb/version.h"

#include <cstdio>

namespace zerin {

std::string GetAppVersion() {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", ZERIN_VERSION_MAJOR, ZERIN_VERSION_MINOR,
                ZERIN_VERSION_PATCH, ZERIN_VERSION_TWEAK);
  return text;
}

}  // namespace zerin
