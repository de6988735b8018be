// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/limits.h"
#include "core/text_format.h"
#include "input/simulated_meter.h"

namespace {

// Because sizeof counts the closing NUL, substr(sizeof kDemo) skips the name and its '=': for
// "--demo=30", sizeof is 7 and substr(7) gives "30".
constexpr char kDemo[] = "--demo";
constexpr char kConfigDir[] = "--config-dir";

std::optional<double> ParseRate(const std::string& text) {
  // Only digits and dots pass, so signs, exponents, spaces, "inf" and "nan" are refused before
  // strtod sees them.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
    return std::nullopt;
  }
  // strtod reports overflow only by setting errno, so it is cleared first.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "1.2.3" stops at the second dot and is refused.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) ||
      !kDemoCpmRange.Contains(value)) {
    return std::nullopt;
  }
  return value;
}

// Only the action and the message are set; the rest keeps its defaults.
CommandLine Error(std::string text) {
  CommandLine command;
  command.action = CommandLine::Action::kError;
  command.error = std::move(text);
  return command;
}

}  // namespace

// Options are read left to right: --help or --version ends parsing at once, so later options, even
// bad ones, are ignored, while an earlier bad option is reported instead. A repeated --demo or
// --config-dir keeps the last value.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine command;
  bool config_dir_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      command.action = CommandLine::Action::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.action = CommandLine::Action::kVersion;
      return command;
    }
    if (arg == "--headless") {
      command.headless = true;
    } else if (arg == kConfigDir || arg.starts_with(std::string(kConfigDir) + "=")) {
      // In the separate form the next argument is taken as the folder, even if it begins with
      // "--".
      if (arg == kConfigDir && i + 1 == args.size()) {
        return Error(std::string(kConfigDir) + " needs a folder");
      }
      // "--config-dir=" yields an empty folder, which the next line refuses.
      command.config_dir = arg == kConfigDir ? args[++i] : arg.substr(sizeof kConfigDir);
      if (command.config_dir.empty()) return Error(std::string(kConfigDir) + " needs a folder");
      config_dir_given = true;
    } else if (arg == "--user-dir") {
      command.user_dir = true;
    } else if (arg == kDemo) {
      command.demo_cpm = kDemoCpm;
    } else if (arg.starts_with(std::string(kDemo) + "=")) {
      const std::optional<double> cpm = ParseRate(arg.substr(sizeof kDemo));
      if (!cpm) {
        return Error(
            StringPrintf("the rate of %s must be a number of counts per minute from %.0f to %.0f",
                         kDemo, kDemoCpmRange.min, kDemoCpmRange.max));
      }
      command.demo_cpm = cpm;
    } else if (arg.starts_with("--")) {
      return Error("unknown option " + arg);
    } else {
      // Arguments that do not begin with "--", single-dash ones included, are passed on to the
      // toolkit.
      command.toolkit_args.push_back(arg);
    }
  }
  // This check runs after the loop, so the clash is found whichever order the two options come in.
  if (config_dir_given && command.user_dir) {
    return Error(std::string(kConfigDir) + " and --user-dir name two working folders");
  }
  return command;
}

std::string UsageLine() {
  return "Usage: blipcount [--headless] [--config-dir DIR | --user-dir] [--demo[=CPM]] [--help] "
         "[--version]";
}

std::string HelpText() {
  return UsageLine() + "\n" +
         "A pulse logger for radiation survey meters on the audio line input.\n" +
         StringPrintf("  --demo      the line input is a simulated meter at %g counts per minute\n",
                      kDemoCpm) +
         "  --demo=CPM  the same at CPM counts per minute\n"
         "  --headless  the station: no window and no display; counts from the line input\n"
         "              (or --demo) in forever mode, records every period, writes the graph\n"
         "              pictures and, with webserver = yes in blipcount.conf, serves the status\n"
         "              page; the log goes to standard output; SIGTERM or SIGINT ends it\n"
         "  --config-dir DIR\n"
         "              work in DIR (made when missing): blipcount.ini, blipcount.conf, the\n"
         "              record and the graph pictures are there\n"
         "  --user-dir  work in $XDG_DATA_HOME/blipcount (~/.local/share/blipcount)\n"
         "  --help      print this text and end\n"
         "  --version   print the version and end\n";
}

std::string VersionText() { return "blipcount " BLIPCOUNT_VERSION; }

std::string UserDataDir() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when absolute; otherwise HOME is used, and an empty string means
  // neither gave a folder.
  if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/blipcount";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/blipcount";
  return {};
}
