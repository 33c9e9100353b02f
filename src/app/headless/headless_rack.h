// The rack of a headless run: the bridge the options name, every listed device opened.
#pragma once

#include <cstdio>
#include <memory>

#include "rack/rack.h"
#include "usb/backend.h"

namespace zerin {

// Installs the bridge, the message pump and the Ctrl-C handler for its lifetime; opens every
// listed device into `rack`. ok() is false (after a message on `err`) when nothing opened.
class HeadlessRack {
 public:
  HeadlessRack(const BackendOptions& backend, std::FILE* out, std::FILE* err);
  ~HeadlessRack();
  HeadlessRack(const HeadlessRack&) = delete;
  HeadlessRack& operator=(const HeadlessRack&) = delete;

  bool ok() const { return ok_; }
  int status() const { return status_; }  // the exit status when not ok()
  DeviceRack rack;
  // Ctrl-C or a termination request arrived.
  static bool interrupted();

 private:
  std::unique_ptr<Bridge> bridge_;
  bool ok_ = false;
  int status_ = 1;
};

}  // namespace zerin
