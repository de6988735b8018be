// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/period_events.h"
#include "input/simulated_meter.h"
#include "record/export_command.h"
#include "ui/app.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/scripted_desktop.h"
#include "ui/startup_clock.h"
#include "ui/station.h"
#include "ui/terminate_signal.h"

namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without a display Qt would end the program with an abort and a message about its plugins.
bool HasDisplay() {
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
         EnvironmentSet("QT_QPA_PLATFORM");
}

// The simulated meter of --demo at `cpm`, seeded anew for every run of the program.
CaptureController::DeviceFactory DemoDevice(double cpm) {
  const MeterSettings meter{cpm, MeterSettings{}.coincident_fraction, std::random_device{}()};
  return [meter] { return std::make_unique<SimulatedMeter>(meter); };
}

// --config-dir and --user-dir: the working folder becomes that folder, made when missing. False,
// with one line on standard error, when it cannot be.
bool EnterWorkingFolder(const CommandLine& command) {
  const std::string folder = command.user_dir ? UserDataDir() : command.config_dir;
  if (command.user_dir && folder.empty()) {
    std::fprintf(stderr, "blipcount: --user-dir: neither XDG_DATA_HOME nor HOME is set\n");
    return false;
  }
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "blipcount: cannot work in the folder %s (%s)\n", folder.c_str(),
                 error ? error.message().c_str() : std::strerror(errno));
    return false;
  }
  return true;
}

bool EnvironmentFlag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

// The options are --headless, --config-dir DIR, --user-dir, --demo[=CPM], --help and --version
// (ui/command_line.h); Qt's own options, with one dash, are passed on to it (the station takes
// none). `blipcount export ...` is a command of its own that writes
// the record to standard output without a display (record/export_command.h). Three environment
// variables exist only for watching it from outside in tests and measurements:
//   BLIPCOUNT_LOG_TO_STDERR=1          every log line also goes to standard error, after "log| ";
//   BLIPCOUNT_QUIT_AFTER_FIRST_PAINT=1 prints the start-up time at the first paint and ends;
//   BLIPCOUNT_TEST_DATA_FILE=PATH      after "Done counting." the Options dialog runs by itself:
//                                      Save As to PATH, Start Server on the set port, Done.
int main(int argc, char** argv) {
  // Before anything of Qt: the export needs no display.
  if (argc >= 2 && std::string_view(argv[1]) == "export") {
    return RunExportCommand(argc - 2, argv + 2, STDOUT_FILENO, stderr, UtcNowMs());
  }
  StartupClock::MarkMainEntry();
  // Answered before Qt starts, so that they need no display.
  const CommandLine command = ParseCommandLine({argv + 1, argv + argc});
  if (command.action == CommandLine::Action::kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (command.action == CommandLine::Action::kVersion) {
    std::puts(VersionText().c_str());
    return 0;
  }
  if (command.action == CommandLine::Action::kError) {
    std::fprintf(stderr, "blipcount: %s\n%s\n", command.error.c_str(), UsageLine().c_str());
    return 2;
  }
  if (command.headless) {
    if (!command.toolkit_args.empty()) {
      std::fprintf(stderr, "blipcount: unknown argument %s\n%s\n", command.toolkit_args[0].c_str(),
                   UsageLine().c_str());
      return 2;
    }
    if (!EnterWorkingFolder(command)) return 1;
    StationOptions station;
    if (command.demo_cpm) station.make_device = DemoDevice(*command.demo_cpm);
    return RunStation(argv[0], std::move(station));
  }
  std::vector<std::string> toolkit_args = command.toolkit_args;
  std::vector<char*> toolkit_argv = {argv[0]};
  for (std::string& arg : toolkit_args) toolkit_argv.push_back(arg.data());
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(toolkit_argv.size()) - 1;
  const bool platform_given =
      std::find(toolkit_args.begin(), toolkit_args.end(), "-platform") != toolkit_args.end();
  if (!HasDisplay() && !platform_given) {
    std::fprintf(stderr,
                 "blipcount: no display to show the window on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set); blipcount --headless runs without one.\n");
    return 1;
  }
  if (!EnterWorkingFolder(command)) return 1;
  QApplication application(toolkit_argc, toolkit_argv.data());
  if (toolkit_argc > 1) {
    std::fprintf(stderr, "blipcount: unknown argument %s\n%s\n", toolkit_argv[1],
                 UsageLine().c_str());
    return 2;
  }

  const bool log_to_stderr = EnvironmentFlag("BLIPCOUNT_LOG_TO_STDERR");
  const bool quit_after_paint = EnvironmentFlag("BLIPCOUNT_QUIT_AFTER_FIRST_PAINT");
  const char* data_file = std::getenv("BLIPCOUNT_TEST_DATA_FILE");
  std::unique_ptr<ScriptedDesktop> scripted;
  AppOptions options;
  if (command.demo_cpm) options.make_device = DemoDevice(*command.demo_cpm);
  if (data_file != nullptr) {
    scripted = std::make_unique<ScriptedDesktop>(data_file);
    options.desktop = scripted.get();
  }
  options.on_created = [&](CBlipcountDlg& window) {
    // SIGTERM and SIGINT end the program, whatever dialog is open; the settings are still
    // written.
    CallOnTerminateSignal(&window, [&window] { window.EndOnSignal(); });
    if (quit_after_paint) StartupClock::QuitAfterFirstPaint(window);
    const bool script = scripted != nullptr;
    if (!log_to_stderr && !script) return;
    window.SetLogObserver([&window, log_to_stderr, script](const std::string& line) {
      if (log_to_stderr) {
        std::fprintf(stderr, "log| %s\n", line.c_str());
        std::fflush(stderr);
      }
      if (script && line == "Done counting.") {
        QMetaObject::invokeMethod(
            &window, [&window] { window.OnOptions(); }, Qt::QueuedConnection);
      }
    });
  };
  CBlipcountApp app(std::move(options));
  return app.InitInstance();
}
