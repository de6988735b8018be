// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/simulated_meter.h"

namespace {

using Action = CommandLine::Action;

// Each case parses its arguments and checks the action; the rate, the arguments passed on to the
// toolkit and `headless` are compared only when the action is kRun.
TEST(CommandLine, Arguments) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::optional<double> demo_cpm;
    std::vector<std::string> toolkit_args;
  };
  // "--demo" alone gives kDemoCpm, and "--demo=N" takes a plain decimal from 0 to 1000000 (1e6
  // passes, 1000001, "1e3", "-5" and "1..2" fail). Help or version wins over the other arguments,
  // even an unknown option. Arguments that are not Blipcount's, such as "-platform offscreen", go
  // on to the toolkit in their order.
  const Case cases[] = {
      {{}, Action::kRun, std::nullopt, {}},
      {{"--demo"}, Action::kRun, kDemoCpm, {}},
      {{"--demo=600"}, Action::kRun, 600.0, {}},
      {{"--demo=0.5"}, Action::kRun, 0.5, {}},
      {{"--demo=0"}, Action::kRun, 0.0, {}},
      {{"--demo=1000000"}, Action::kRun, 1e6, {}},
      {{"-platform", "offscreen", "--demo"}, Action::kRun, kDemoCpm, {"-platform", "offscreen"}},
      {{"--demo=60", "--help"}, Action::kHelp, 60.0, {}},
      {{"--version", "--bogus"}, Action::kVersion, std::nullopt, {}},
      {{"--bogus"}, Action::kError, std::nullopt, {}},
      {{"--demo="}, Action::kError, std::nullopt, {}},
      {{"--demo=fast"}, Action::kError, std::nullopt, {}},
      {{"--demo=-5"}, Action::kError, std::nullopt, {}},
      {{"--demo=1e3"}, Action::kError, std::nullopt, {}},
      {{"--demo=1000001"}, Action::kError, std::nullopt, {}},
      {{"--demo=1..2"}, Action::kError, std::nullopt, {}},
      {{"--demo", "60"}, Action::kRun, kDemoCpm, {"60"}},  // left for Qt, which refuses it
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    // The trace names the failing case by its arguments, each followed by a space; "{}" traces an
    // empty name.
    SCOPED_TRACE(name);
    const CommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.action, c.action);
    if (c.action == Action::kRun) {
      EXPECT_EQ(command.demo_cpm, c.demo_cpm);
      EXPECT_EQ(command.toolkit_args, c.toolkit_args);
      EXPECT_FALSE(command.headless);
    }
    // An error text is set exactly when the action is kError, and is shown when this fails.
    EXPECT_EQ(command.error.empty(), c.action != Action::kError) << command.error;
  }
  EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option --bogus");
  EXPECT_EQ(ParseCommandLine({"--demo=x"}).error,
            "the rate of --demo must be a number of counts per minute from 0 to 1000000");
  // rfind from position 0 returning 0 tests that the help text starts with the usage line and a
  // newline.
  EXPECT_EQ(HelpText().rfind(UsageLine() + "\n", 0), 0u);
}

TEST(CommandLine, StationAndWorkingFolder) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool headless;
    std::string config_dir;
    bool user_dir;
    std::string error;
  };
  // --config-dir takes its folder either as the next argument or after "=", spaces included. A
  // missing or empty folder is an error, and so is naming --user-dir as well.
  const Case cases[] = {
      {{"--headless"}, Action::kRun, true, "", false, ""},
      {{"--headless", "--demo=120"}, Action::kRun, true, "", false, ""},
      {{"--config-dir", "/var/lib/blipcount", "--headless"},
       Action::kRun,
       true,
       "/var/lib/blipcount",
       false,
       ""},
      {{"--headless", "--config-dir=conf dir"}, Action::kRun, true, "conf dir", false, ""},
      {{"--config-dir", "here"}, Action::kRun, false, "here", false, ""},
      {{"--user-dir"}, Action::kRun, false, "", true, ""},
      // The folder is the next argument, whatever it looks like.
      {{"--headless", "--config-dir", "--demo"}, Action::kRun, true, "--demo", false, ""},
      {{"--headless", "--config-dir"},
       Action::kError,
       false,
       "",
       false,
       "--config-dir needs a folder"},
      {{"--config-dir="}, Action::kError, false, "", false, "--config-dir needs a folder"},
      {{"--config-dir", "a", "--user-dir"},
       Action::kError,
       false,
       "",
       false,
       "--config-dir and --user-dir name two working folders"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    SCOPED_TRACE(name);
    const CommandLine command = ParseCommandLine(c.args);
    EXPECT_EQ(command.action, c.action);
    // The error is compared for every case, so kRun cases must also leave it empty.
    EXPECT_EQ(command.error, c.error);
    // Only a kRun result is expected to carry `headless`, the folder and `user_dir`.
    if (c.action == Action::kRun) {
      EXPECT_EQ(command.headless, c.headless);
      EXPECT_EQ(command.config_dir, c.config_dir);
      EXPECT_EQ(command.user_dir, c.user_dir);
    }
  }
}

}  // namespace
