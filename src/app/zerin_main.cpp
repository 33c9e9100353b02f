// zerin: the data logger. Opens the meters the operator picks and runs the main window until
// it is closed. The meters are reached through the Linux serial bridges, or through simulated
// meters with --simulate.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/headless/headless_run.h"
#include "gui/fm_wavelength.h"
#include "gui/fm_zerin.h"
#include "gui/qt_prompts.h"
#include "run/rack_opener.h"
#include "seams/prompts.h"
#include "simulator/backend.h"

using namespace zerin;

namespace {

struct ProgramOptions {
  BackendOptions backend;
  bool selectAll = false;
  bool quitAfterShow = false;
};

void usage() {
  std::printf(
      "usage: zerin [--simulate[=N]] [--port PATH:DESCRIPTION:SERIAL]... [--select-all]\n"
      "       zerin --headless [options]   (a run without a window; see zerin --headless --help)\n"
      "  --simulate[=N]     use N simulated meters (default 2) instead of the serial bridges\n"
      "  --port PORT        a serial port outside sysfs, named with its description and serial\n"
      "                     number (repeatable; split at the last two colons)\n"
      "  --line-rate N      line rate of the serial ports (default 921600; UART-type bridges)\n"
      "  --select-all       take every listed device without asking\n"
      "  --quit-after-show  end as soon as the main window is shown (start-up timing)\n");
}

// 0 = go on, otherwise the exit code.
int parse(const std::vector<std::string>& args, ProgramOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string error;
    if (takeBackendOption(args, i, options.backend, error)) {
      if (!error.empty()) {
        std::fprintf(stderr, "zerin: %s\n", error.c_str());
        return 2;
      }
    } else if (args[i] == "--select-all") {
      options.selectAll = true;
    } else if (args[i] == "--quit-after-show") {
      options.quitAfterShow = true;
    } else if (args[i] == "--help" || args[i] == "-h") {
      usage();
      return -1;
    } else {
      std::fprintf(stderr, "zerin: unknown option '%s'\n", args[i].c_str());
      usage();
      return 2;
    }
  }
  return 0;
}

int runWindow(QApplication& app, const ProgramOptions& options) {
  StartupOptions startup;
  if (options.selectAll) startup.answerSelection = SelectAllDevices;
  TfmZerin fmZerin(startup);
  TfmWavelength fmWavelength;  // never shown
  if (fmZerin.FormCreate() != StartupResult::Ready) return 1;
  fmZerin.show();
  if (options.quitAfterShow) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // The headless mode needs no window system at all.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--headless")
      return HeadlessMain(std::vector<std::string>(argv + 1, argv + argc));
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zerin"));
  std::vector<std::string> args;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());

  ProgramOptions options;
  if (const int status = parse(args, options)) return status < 0 ? 0 : status;
  const RackOpener opener(options.backend);
  if (!opener.ready()) {
    std::fprintf(stderr, "zerin: %s\n", opener.error().c_str());
    return 2;
  }
  QtPrompts dialogs;
  setPrompts(&dialogs);
  const int status = runWindow(app, options);
  setPrompts(nullptr);
  return status;
}
