// zerin: the data logger. Opens the meters the operator picks and runs the main window until
// it is closed. The meters are reached through the Linux serial bridges, or through simulated
// meters with --simulate. Help and version are printed before any window system is touched.
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/headless_run.h"
#include "gui/fm_wavelength.h"
#include "gui/fm_zerin.h"
#include "gui/qt_prompts.h"
#include "gui/report_plot.h"
#include "run/rack_opener.h"
#include "seams/prompts.h"
#include "simulator/backend.h"
#include "storage/program_paths.h"
#include "usb/version.h"

using namespace zerin;

namespace {

struct ProgramOptions {
  BackendOptions backend;
  bool selectAll = false;
  bool quitAfterShow = false;
  std::string settingsFile;  // --settings
};

void usage() {
  std::printf(
      "usage: zerin [--simulate[=N]] [--port PATH:DESCRIPTION:SERIAL]... [--select-all]\n"
      "             [--settings FILE]\n"
      "       zerin --headless [options]   (a run without a window; see zerin --headless --help)\n"
      "  --simulate[=N]     use N simulated meters (default 2) instead of the serial bridges\n"
      "  --port PORT        a serial port outside sysfs, named with its description and serial\n"
      "                     number (repeatable; split at the last two colons)\n"
      "  --line-rate N      line rate of the serial ports (default 921600; UART-type bridges)\n"
      "  --select-all       take every listed device without asking\n"
      "  --settings FILE    the settings file (default ~/.config/zerin/zerin.ini)\n"
      "  --quit-after-show  end as soon as the main window is shown (start-up timing)\n"
      "  --version          the program's version\n"
      "\n"
      "Bulk captures go to ~/.local/share/zerin/, the fleet store's spool to\n"
      "~/.local/state/zerin/ (or below $XDG_DATA_HOME and $XDG_STATE_HOME).\n");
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
    } else if (args[i] == "--settings" || args[i].rfind("--settings=", 0) == 0) {
      if (args[i] == "--settings" && i + 1 >= args.size()) {
        std::fprintf(stderr, "zerin: --settings needs a file name\n");
        return 2;
      }
      options.settingsFile = args[i] == "--settings" ? args[++i] : args[i].substr(11);
    } else if (args[i] == "--version") {
      std::printf("zerin %s\n", GetAppVersion().c_str());
      return -1;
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
  startup.paths = currentProgramPaths(options.settingsFile);
  TfmZerin fmZerin(startup);
  TfmWavelength fmWavelength;  // never shown
  if (fmZerin.FormCreate() != StartupResult::Ready) return 1;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    fmZerin.FitInto(screen->availableGeometry().size());
  fmZerin.show();
  if (options.quitAfterShow) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  SetReportPlotter(DrawChangePlot);
  // The headless mode needs no window system at all; its run report draws its plots on the
  // offscreen platform.
  bool headless = false, report = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    headless = headless || a == "--headless";
    report = report || a == "--report" || a.rfind("--report=", 0) == 0;
  }
  if (headless) {
    std::unique_ptr<QApplication> painter;
    if (report) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      painter = std::make_unique<QApplication>(argc, argv);
    }
    return HeadlessMain(std::vector<std::string>(argv + 1, argv + argc));
  }
  ProgramOptions options;
  if (const int status = parse(std::vector<std::string>(argv + 1, argv + argc), options))
    return status < 0 ? 0 : status;
  // Without a display Qt would abort; say what to do instead.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && (!platform || !*platform)) {
    std::fprintf(stderr,
                 "zerin: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); for a run "
                 "without a window: zerin --headless --help\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zerin"));
  QApplication::setDesktopFileName(QStringLiteral("org.zerin.Zerin"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zerin-256.png")));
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
