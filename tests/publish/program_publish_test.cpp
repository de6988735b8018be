// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// The real program with `mqtt = yes`, the window (offscreen) and the station (--headless, no
// display): the simulated meter counts three periods, and a subscriber on the test's broker gets
// each period's state with the counts the log shows, then `offline` when SIGTERM ends the
// program.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/counter_state.h"
#include "files/settings_file.h"
#include "mqtt_rig.h"
#include "support/child_program.h"
#include "support/temp_dir.h"

namespace {

using mqtt_rig::Broker;
using mqtt_rig::CountOf;
using mqtt_rig::LastOf;
using mqtt_rig::Message;
using mqtt_rig::Subscriber;
using Clock = std::chrono::steady_clock;

// A front-end: its arguments, its environment, and what comes before its log lines.
struct FrontEnd {
  // Printed by PrintTo and used by the name generator at the end, so the instances are reported as
  // "window" and "station".
  const char* name;
  std::vector<std::string> args;
  // "NAME=value" entries for the child; the sanitizer entries are appended to a copy of them in
  // the test.
  std::vector<std::string> environment;
  // Names removed from the child's environment; the station drops the display variables so it runs
  // with no display.
  std::vector<std::string> unset;
  // The text before every log line, "log| " for the window and empty for the station; both
  // LoggedCounts and the connected-line match put it in front.
  std::string log_prefix;
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const FrontEnd& front, std::ostream* os) { *os << front.name; }

// The counts of the period lines, "#1   Counts=9 ..." in a run, "Counts=9 ..." in forever mode.
std::vector<int> LoggedCounts(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<int> counts;
  for (const std::string& line : lines) {
    if (!line.starts_with(prefix)) continue;
    const char* text = line.c_str() + prefix.size();
    // In the first format the space matches any run of blanks, so "#1   Counts=9 ..." yields
    // number 1 and n 9; a forever-mode line "Counts=9 ..." takes the second branch and yields 9.
    // Lines without the prefix are skipped before this.
    unsigned number = 0, n = 0;
    if (std::sscanf(text, "#%u Counts=%u", &number, &n) == 2 ||
        (text[0] == 'C' && std::sscanf(text, "Counts=%u", &n) == 1)) {
      counts.push_back(static_cast<int>(n));
    }
  }
  return counts;
}

class ProgramPublishes : public ::testing::TestWithParam<FrontEnd> {};

TEST_P(ProgramPublishes, EachPeriodsStateThenOfflineAtTheEnd) {
  const FrontEnd& front = GetParam();
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const std::string state_topic = "blipcount-test/program/state";
  const std::string availability_topic = "blipcount-test/program/availability";
  Subscriber subscriber(broker.port(), {"blipcount-test/program/#"});
  // Subscribed before the program starts, and the broker is fresh with persistence off, so the
  // first state messages are the program's first periods.
  ASSERT_TRUE(subscriber.WaitSubscribed());

  TempDir dir;
  CounterState settings;
  settings.autostart = 1;
  // autostart and repeat are written to the settings file in the program's folder, so a run of
  // three periods starts by itself.
  settings.repeat = 3;
  ASSERT_TRUE(WriteSettings(settings, dir.File("blipcount.ini")));
  // The password is quoted because it holds spaces.
  std::ofstream(dir.File("blipcount.conf"))
      << "record = no\nmqtt = yes\nmqtt_host = 127.0.0.1\nmqtt_port = " << broker.port()
      << "\nmqtt_user = " << Broker::kUser << "\nmqtt_password = \"" << Broker::kPassword
      << "\"\nmqtt_topic = blipcount-test/program\n";
  std::vector<std::string> environment = front.environment;
  for (std::string& e : SanitizerEnvironment(LSAN_SUPPRESSIONS)) environment.push_back(e);
  Program program(BLIPCOUNT_BINARY, dir.path(), ChildEnvironment(environment, front.unset),
                  front.args);
  // The window's run ends after its three periods; the station counts on.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (LoggedCounts(program.lines(), front.log_prefix).size() < 3 && Clock::now() < deadline) {
    // Reads for at most 100 ms at a time so the period count is checked again between reads, never
    // past the deadline.
    program.ReadUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
  }
  std::vector<int> logged_counts = LoggedCounts(program.lines(), front.log_prefix);
  ASSERT_GE(logged_counts.size(), 3u) << program.all();
  // Only the first three are compared; the station keeps counting and may log more.
  logged_counts.resize(3);
  bool connected_logged = false;
  for (const std::string& line : program.lines()) {
    // The whole line must match, prefix included, with the broker's port and the state topic.
    connected_logged = connected_logged ||
                       line == front.log_prefix + "MQTT: connected to the broker at 127.0.0.1:" +
                                   std::to_string(broker.port()) + "; the state goes to \"" +
                                   state_topic + "\".";
  }
  EXPECT_TRUE(connected_logged) << program.all();
  const std::vector<Message> seen = subscriber.WaitFor(
      [&](const std::vector<Message>& m) { return CountOf(m, state_topic) >= 3; });
  std::vector<int> published_counts;
  for (const Message& m : seen) {
    if (m.topic == state_topic) {
      published_counts.push_back(nlohmann::json::parse(m.payload).at("counts").get<int>());
    }
  }
  ASSERT_GE(published_counts.size(), 3u);
  // The station may publish more than three states; the first three are matched in order with the
  // first three logged counts.
  published_counts.resize(3);
  EXPECT_EQ(published_counts, logged_counts);
  EXPECT_EQ(LastOf(seen, availability_topic), "online");

  // Terminate ends the program and must give exit status 0 within 20 seconds; `offline` is then
  // expected from the program's own end.
  EXPECT_EQ(program.Terminate(Clock::now() + std::chrono::seconds(20)), 0) << program.all();
  EXPECT_EQ(LastOf(subscriber.WaitFor([&](const std::vector<Message>& m) {
              return LastOf(m, availability_topic) == "offline";
            }),
                   availability_topic),
            "offline");
}

// Two instances: the window with the offscreen platform and its log sent to stderr, and the
// station with --headless and no display variables.
INSTANTIATE_TEST_SUITE_P(
    FrontEnds, ProgramPublishes,
    ::testing::Values(FrontEnd{"window",
                               {"--demo=600"},
                               {"QT_QPA_PLATFORM=offscreen", "BLIPCOUNT_LOG_TO_STDERR=1"},
                               {},
                               "log| "},
                      FrontEnd{"station",
                               {"--headless", "--demo=600"},
                               {},
                               {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                               ""}),
    [](const ::testing::TestParamInfo<FrontEnd>& info) { return std::string(info.param.name); });

}  // namespace
