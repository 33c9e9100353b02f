// Shared set-up of the storage tests: a temporary folder, a pinned locale (en_US unless a test
// pins another), a fake clock and scripted operator answers.
#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

#include "seams/clock.h"
#include "seams/prompts.h"

namespace zerin::testing {

class StorageTest : public ::testing::Test {
 protected:
  StorageTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~StorageTest() override { QLocale::setDefault(previousLocale_); }

  std::string path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  const std::string dir() const { return dir_.path().toStdString(); }

  static std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void writeBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::vector<std::string> askedTexts() const {
    std::vector<std::string> texts;
    for (const auto& a : prompts_.asked) texts.push_back(a.text);
    return texts;
  }

  QLocale previousLocale_ = QLocale();
  QTemporaryDir dir_;
  FakeClock clock_{{2026, 1, 2, 3, 4, 5, 678}};
  ScopedClock clockGuard_{clock_};
  ScriptedPrompts prompts_;
  ScopedPrompts promptsGuard_{prompts_};
};

}  // namespace zerin::testing
