// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <optional>
#include <string>
#include <vector>

// What the program was asked to do by its arguments.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  // Set: the line input is the simulated meter at this mean rate.
  std::optional<double> demo_cpm;
  // The station: no window, no display; counts until a signal ends it.
  bool headless = false;
  // The working folder to take (made when missing), where the settings files, the record and the
  // pictures are; empty: the one the program was started in.
  std::string config_dir;
  // The working folder is the user's own: $XDG_DATA_HOME/blipcount (~/.local/share/blipcount).
  bool user_dir = false;
  // Arguments that do not begin with "--", for the toolkit to take its own options from
  // ("-platform offscreen"); whatever it leaves is an error.
  std::vector<std::string> toolkit_args;
  // With kError: what was wrong, one line.
  std::string error;
};

// Reads the arguments after the program's name. The options are "--demo", "--demo=CPM",
// "--headless", "--config-dir DIR" (or "--config-dir=DIR"), "--user-dir", "--help" and
// "--version"; anything else beginning with "--" is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage line, and the whole help text (which begins with it).
std::string UsageLine();
std::string HelpText();
std::string VersionText();

// The folder of --user-dir: $XDG_DATA_HOME/blipcount when that is set and absolute, else
// $HOME/.local/share/blipcount; empty when neither can be had.
std::string UserDataDir();
