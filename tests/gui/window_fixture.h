// The main window over a simulated rack: the real link and drivers on a fake clock, scripted
// prompts, and a folder of its own as the start-up folder and the home of its settings and files.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>

#include "gui/controls/time_select.h"
#include "gui/fm_zerin.h"
#include "gui/views/measurement_sheet.h"
#include "support/sim_fixture.h"

namespace zerin::testing {

// The control named `objectName` below `root` (a window); a control that is not there fails
// the test.
template <class T>
T* named(const QObject& root, const char* objectName) {
  T* found = root.findChild<T*>(QLatin1String(objectName));
  if (!found) {
    ADD_FAILURE() << "no control named " << objectName;
    throw std::runtime_error(std::string("no control named ") + objectName);
  }
  return found;
}

class WindowTest : public SimRackTest {
 protected:
  // The standard places for a program started in `folder` with `folder` as its home:
  // settings in .config/zerin/, bulk captures in .local/share/zerin/, the spool in
  // .local/state/zerin/.
  ProgramPaths paths() const {
    const std::string home = folder.path().toStdString();
    return programPaths(home, [home](const char* name) {
      return std::string(name) == "HOME" ? home : std::string();
    });
  }

  // Adds `n` meters of the rack `--simulate` starts, each changed by `change`.
  template <class F>
  void addRack(int n, F change) {
    auto configs = simulatedRack(n);
    for (size_t i = 0; i < configs.size(); ++i) {
      change(static_cast<int>(i), configs[i]);
      addMeter(configs[i]);
    }
  }
  void addRack(int n) {
    addRack(n, [](int, sim::MeterConfig&) {});
  }

  // Builds the window and runs its start-up; the selection dialog takes every device.
  StartupResult start() {
    StartupOptions options;
    options.paths = paths();
    options.answerSelection = SelectAllDevices;
    window = std::make_unique<TfmZerin>(options);
    return window->FormCreate();
  }

  // The acquisition timer's period, as typed into its panel.
  void setPeriodMs(int ms) {
    window->measurementSheet->period()->SetTotalSeconds(ms / 1000);
    window->measurementSheet->period()->SetMilliSeconds(ms % 1000);
  }

  // The window's control named `objectName`; a control that is not there fails the test.
  template <class T>
  T* control(const char* objectName) {
    return named<T>(*window, objectName);
  }

  QStringList memo() const {
    return named<QPlainTextEdit>(*window, "mStatus")->toPlainText().split(QLatin1Char('\n'));
  }

  // The texts the prompts were asked, in order.
  std::vector<std::string> askedTexts() const {
    std::vector<std::string> texts;
    for (const auto& a : prompts.asked) texts.push_back(a.text);
    return texts;
  }

  QTemporaryDir folder;
  std::unique_ptr<TfmZerin> window;
};

}  // namespace zerin::testing
