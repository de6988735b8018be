// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// The real program with `mqtt = yes`: the simulated meter counts three periods, and a subscriber
// on the test's broker gets each period's state with the counts the log shows, then `offline`
// when SIGTERM ends the program.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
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

TEST(ProgramPublishes, EachPeriodsStateThenOfflineAtTheEnd) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  const std::string state_topic = "blipcount-test/program/state";
  const std::string availability_topic = "blipcount-test/program/availability";
  Subscriber subscriber(broker.port(), {"blipcount-test/program/#"});
  ASSERT_TRUE(subscriber.WaitSubscribed());

  TempDir dir;
  CounterState settings;
  settings.autostart = 1;
  settings.repeat = 3;
  ASSERT_TRUE(WriteSettings(settings, dir.File("blipcount.ini")));
  std::ofstream(dir.File("blipcount.conf"))
      << "record = no\nmqtt = yes\nmqtt_host = 127.0.0.1\nmqtt_port = " << broker.port()
      << "\nmqtt_user = " << Broker::kUser << "\nmqtt_password = \"" << Broker::kPassword
      << "\"\nmqtt_topic = blipcount-test/program\n";
  std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "BLIPCOUNT_LOG_TO_STDERR=1"};
  for (std::string& e : SanitizerEnvironment(LSAN_SUPPRESSIONS)) environment.push_back(e);
  Program program(BLIPCOUNT_BINARY, dir.path(), ChildEnvironment(environment), {"--demo=600"});
  ASSERT_TRUE(program.WaitForLine("Done counting.", Clock::now() + std::chrono::seconds(60)))
      << program.all();

  std::vector<int> logged_counts;
  bool connected_logged = false;
  for (const std::string& line : program.lines()) {
    unsigned number = 0, counts = 0;
    if (std::sscanf(line.c_str(), "log| #%u Counts=%u", &number, &counts) == 2) {
      logged_counts.push_back(static_cast<int>(counts));
    }
    connected_logged =
        connected_logged ||
        line == "log| MQTT: connected to the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                    "; the state goes to \"" + state_topic + "\".";
  }
  EXPECT_TRUE(connected_logged) << program.all();
  ASSERT_EQ(logged_counts.size(), 3u) << program.all();
  const std::vector<Message> seen = subscriber.WaitFor(
      [&](const std::vector<Message>& m) { return CountOf(m, state_topic) >= 3; });
  std::vector<int> published_counts;
  for (const Message& m : seen) {
    if (m.topic == state_topic) {
      published_counts.push_back(nlohmann::json::parse(m.payload).at("counts").get<int>());
    }
  }
  EXPECT_EQ(published_counts, logged_counts);
  EXPECT_EQ(LastOf(seen, availability_topic), "online");

  EXPECT_EQ(program.Terminate(Clock::now() + std::chrono::seconds(20)), 0) << program.all();
  EXPECT_EQ(LastOf(subscriber.WaitFor([&](const std::vector<Message>& m) {
              return LastOf(m, availability_topic) == "offline";
            }),
                   availability_topic),
            "offline");
}

}  // namespace
