// The main window with a data file: a start-up folder with a settings file of the test's
// choosing, helpers to choose channels and files and to run, a plain CSV reader, and the
// conditions under which a data file cannot be written (read-only, folder gone, disk full).
#pragma once

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCheckBox>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "gui/controls/time_select.h"
#include "gui/views/measurement_sheet.h"
#include "gui/window_fixture.h"

namespace zerin::testing {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A CSV file split at commas and CR LF line ends; knows nothing of our writer.
inline std::vector<std::vector<std::string>> readCsv(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(readBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
      const size_t comma = line.find(',', at);
      fields.push_back(line.substr(at, comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

// Takes away, for the calling thread, the capabilities that let a privileged user write
// where file permissions forbid it; nothing changes for an ordinary user.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutFileOverride() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// No file of this process may grow beyond `bytes` (a full disk, as far as the writer can
// tell): writes beyond it fail with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

class DataFileTest : public WindowTest {
 protected:
  DataFileTest() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    addRack(1);
  }

  TfmZerin& w() { return *window; }
  fs::path file(const std::string& relative) const {
    return fs::path(folder.path().toStdString()) / relative;
  }
  void writeSettings(const std::string& text) {
    const fs::path settings = paths().settingsFile;
    fs::create_directories(settings.parent_path());
    writeBytes(settings, text);
  }
  // "[File]" naming `name` as a data file of `kind` ("CSV" or "XLS").
  void settingsWithDataFile(const fs::path& name, const std::string& kind) {
    writeSettings("[File]\nData File=" + name.string() + "\n" + kind + "=1\n");
  }
  // The window with its Data File sheet in front, as the operator works on it.
  void startWindow() {
    ASSERT_EQ(start(), StartupResult::Ready);
    w().pcSetup->setCurrentWidget(w().tbSetupDataFile);
    setPeriodMs(100);
  }
  // Only these slots ticked.
  void tick(std::initializer_list<int> ticked) {
    named<QPushButton>(w(), "btnUncheckAll")->click();
    for (int g : ticked) named<QListWidget>(w(), "lstChannel")->item(g)->setCheckState(Qt::Checked);
  }
  // Clicks the kind's button ("rbCSV", "rbXLS", "rbDoNotStore"), answering the save dialog with
  // `name` (empty: cancelled).
  void choose(const char* kind, const fs::path& name) {
    if (!name.empty()) prompts.files.push_back(name.string());
    control<QRadioButton>(kind)->click();
  }
  void pressStart() { w().imSTARTMouseDown(); }
  void pressStop() { w().imSTOPMouseDown(); }
  // `n` more timed cycles, `ms` apart.
  void cycles(int n, int ms = 100) {
    for (int i = 0; i < n; ++i) {
      clock.advanceMillis(static_cast<uint64_t>(ms));
      w().run->timerAcqTimer();
    }
  }
  std::vector<std::string> errorsShown(size_t from = 0) const {
    std::vector<std::string> texts;
    for (size_t i = from; i < prompts.asked.size(); ++i)
      if (prompts.asked[i].kind == MsgKind::Error) texts.push_back(prompts.asked[i].text);
    return texts;
  }
};

}  // namespace zerin::testing
