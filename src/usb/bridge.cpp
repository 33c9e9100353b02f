#include "usb/bridge.h"

namespace zerin {

namespace {
NoBridge& noBridge() {
  static NoBridge b;
  return b;
}
Bridge* current = nullptr;
}  // namespace

Bridge& bridge() { return current ? *current : noBridge(); }

Bridge* setBridge(Bridge* b) {
  Bridge* previous = current;
  current = b;
  return previous;
}

}  // namespace zerin
