// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "publish/mqtt_messages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Three configurations against the hostname "geiger-pi": an empty one falls back to "blipcount/"
// plus the hostname, a trailing slash is dropped from the base, and in the node id the slash,
// space and dot all become underscores while the hostname's hyphen stays.
TEST(MqttTopics, FollowTheConfOrTheHostname) {
  struct Case {
    const char* configured;
    const char* base;
    const char* node;
  };
  const Case cases[] = {
      {"", "blipcount/geiger-pi", "blipcount_geiger-pi"},
      {"home/radiation/", "home/radiation", "home_radiation"},
      {"attic meter.2", "attic meter.2", "attic_meter_2"},
  };
  // The station name follows the hostname in every case, even when a base topic is configured.
  for (const Case& c : cases) {
    const MqttTopics topics = MakeMqttTopics(c.configured, "geiger-pi");
    EXPECT_EQ(topics.base, c.base);
    EXPECT_EQ(topics.node, c.node);
    EXPECT_EQ(topics.state(), std::string(c.base) + "/state");
    EXPECT_EQ(topics.availability(), std::string(c.base) + "/availability");
    EXPECT_EQ(topics.station_name, "Blipcount geiger-pi");
  }
}

TEST(StateMessage, HoldsThePeriodsValues) {
  PeriodReport period;
  // End and start lie 60,250 ms apart, so the expected "time" and "start" strings show that "time"
  // is the period's end, "start" its start, and that milliseconds are kept.
  period.start_ms = 1'800'000'000'000;
  period.end_ms = 1'800'000'060'250;
  period.seconds = 60;
  period.counts = 25;
  period.raw_cpm = 25;
  // A non-round cpm, different from raw_cpm, lets the exact equality below show that the double
  // survives printing and parsing, and that the two keys are not swapped.
  period.cpm = 25.0 / (1 - 25.0 * 100e-6 / 60);
  period.mrhr = 0.05;
  period.usvh = 0.5;
  period.average_cpm = 24.5;
  period.average_usvh = 0.49;
  period.dose_usv = 0.5 / 60;
  period.dose_since_zero_usv = 1.25;
  period.dose_since_start_usv = 3.75;
  period.alarm_on = false;
  const json state = json::parse(BuildStateMessage(period));
  EXPECT_EQ(state.at("time"), "2027-01-15T08:01:00.250Z");
  EXPECT_EQ(state.at("start"), "2027-01-15T08:00:00.000Z");
  EXPECT_EQ(state.at("seconds"), 60);
  EXPECT_EQ(state.at("counts"), 25);
  // Numbers read back exactly.
  EXPECT_EQ(state.at("cpm").get<double>(), period.cpm);
  EXPECT_EQ(state.at("raw_cpm"), 25);
  // "saturated" is never set above, so this checks the report's default.
  EXPECT_EQ(state.at("saturated"), false);
  EXPECT_EQ(state.at("mrhr").get<double>(), 0.05);
  EXPECT_EQ(state.at("usvh").get<double>(), 0.5);
  EXPECT_EQ(state.at("average_cpm").get<double>(), 24.5);
  EXPECT_EQ(state.at("average_usvh").get<double>(), 0.49);
  EXPECT_EQ(state.at("dose_usv").get<double>(), 0.5 / 60);
  EXPECT_EQ(state.at("dose_since_zero_usv").get<double>(), 1.25);
  EXPECT_EQ(state.at("dose_since_start_usv").get<double>(), 3.75);
  EXPECT_EQ(state.at("alarm"), false);
  // The fifteen keys checked above are all the message may hold; any extra key fails here.
  EXPECT_EQ(state.size(), 15u);
}

// Standard JSON has no infinity or NaN, so a rate that is not a finite number must come out as
// null to keep the message parseable.
TEST(StateMessage, ARateThatIsNoNumberIsNull) {
  PeriodReport period;
  period.cpm = std::numeric_limits<double>::infinity();
  period.usvh = std::nan("");
  const json state = json::parse(BuildStateMessage(period));
  EXPECT_TRUE(state.at("cpm").is_null());
  EXPECT_TRUE(state.at("usvh").is_null());
}

TEST(DiscoveryMessages, DescribeEachSensorOfTheStationsDevice) {
  const MqttTopics topics = MakeMqttTopics("", "geiger-pi");
  const std::vector<MqttMessage> messages = BuildDiscoveryMessages(topics, "0.83");
  struct Expected {
    const char* topic;
    const char* unit;  // nullptr: none
    const char* device_class;
    const char* state_class;
  };
  // The order here is the order in which BuildDiscoveryMessages must return the sensors; a
  // reordering fails at the topic check.
  const Expected expected[] = {
      {"homeassistant/sensor/blipcount_geiger-pi/cpm/config", "CPM", nullptr, "measurement"},
      {"homeassistant/sensor/blipcount_geiger-pi/usvh/config", "µSv/h", nullptr, "measurement"},
      {"homeassistant/sensor/blipcount_geiger-pi/mrhr/config", "mR/h", nullptr, "measurement"},
      {"homeassistant/sensor/blipcount_geiger-pi/dose/config", "µSv", nullptr, "total_increasing"},
      {"homeassistant/sensor/blipcount_geiger-pi/counts/config", nullptr, nullptr, "measurement"},
      {"homeassistant/sensor/blipcount_geiger-pi/period/config", "s", "duration", "measurement"},
      {"homeassistant/binary_sensor/blipcount_geiger-pi/alarm/config", nullptr, "safety", nullptr},
  };
  ASSERT_EQ(messages.size(), std::size(expected));
  std::set<std::string> unique_ids;
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i].topic);
    EXPECT_EQ(messages[i].topic, expected[i].topic);
    const json config = json::parse(messages[i].payload);
    EXPECT_EQ(config.at("state_topic"), "blipcount/geiger-pi/state");
    EXPECT_EQ(config.at("availability_topic"), "blipcount/geiger-pi/availability");
    EXPECT_EQ(config.at("payload_available"), "online");
    EXPECT_EQ(config.at("payload_not_available"), "offline");
    EXPECT_TRUE(config.at("value_template").get<std::string>().find("value_json.") !=
                std::string::npos);
    unique_ids.insert(config.at("unique_id").get<std::string>());
    // A nullptr expectation means the key must be absent. value(key, "") yields "" for a missing
    // key, so a missing key fails against a non-null expectation just as a wrong value does.
    const auto optional_text = [&](const char* key, const char* want) {
      if (want == nullptr) {
        EXPECT_FALSE(config.contains(key)) << key;
      } else {
        EXPECT_EQ(config.value(key, ""), want) << key;
      }
    };
    optional_text("unit_of_measurement", expected[i].unit);
    optional_text("device_class", expected[i].device_class);
    optional_text("state_class", expected[i].state_class);
    const json& device = config.at("device");
    EXPECT_EQ(device.at("identifiers"), json::array({"blipcount_geiger-pi"}));
    EXPECT_EQ(device.at("name"), "Blipcount geiger-pi");
    EXPECT_EQ(device.at("model"), "Blipcount pulse logger");
    EXPECT_EQ(device.at("sw_version"), "0.83");
  }
  // Equal sizes prove no two sensors share a unique_id. The set is sorted, and "alarm" sorts
  // before the other six suffixes, so its first element also checks the node-plus-suffix form.
  EXPECT_EQ(unique_ids.size(), messages.size());
  EXPECT_EQ(*unique_ids.begin(), "blipcount_geiger-pi_alarm");
}

// Home Assistant renders each value_template with Jinja2 against the state: each sensor shows
// its field, the alarm ON or OFF.
TEST(DiscoveryMessages, TemplatesRenderTheStatesFields) {
  const MqttTopics topics = MakeMqttTopics("", "geiger-pi");
  TempDir dir;
  {
    // One payload per line, in discovery order, for the script to read back.
    std::ofstream configs(dir.File("configs.jsonl"));
    for (const MqttMessage& message : BuildDiscoveryMessages(topics, "0.83")) {
      configs << message.payload << "\n";
    }
  }
  PeriodReport period;
  period.seconds = 10;
  period.counts = 90;
  period.cpm = 540;
  period.mrhr = 0.9;
  period.usvh = 9;
  period.dose_since_zero_usv = 0.3125;
  // Both alarm values are rendered, because the binary sensor's template must map false to OFF and
  // true to ON.
  for (const bool alarm : {false, true}) {
    period.alarm_on = alarm;
    WriteText(dir.File("state.json"), BuildStateMessage(period));
    // RENDER_TEMPLATES_SCRIPT comes from the build. The script is given the configs and the state
    // file and prints one "unique_id=value" line per sensor.
    ChildProcess python(
        {"python3", RENDER_TEMPLATES_SCRIPT, dir.File("configs.jsonl"), dir.File("state.json")});
    ASSERT_TRUE(python.started());
    std::vector<std::string> rendered;
    // Reading stops at the first empty line.
    for (std::string line = python.NextLine(); !line.empty(); line = python.NextLine()) {
      rendered.push_back(line);
    }
    // Whole numbers such as 540 must render without a decimal point, and the lines come in the
    // configs' order.
    const std::vector<std::string> expected = {
        "blipcount_geiger-pi_cpm=540",
        "blipcount_geiger-pi_usvh=9",
        "blipcount_geiger-pi_mrhr=0.9",
        "blipcount_geiger-pi_dose=0.3125",
        "blipcount_geiger-pi_counts=90",
        "blipcount_geiger-pi_period=10",
        alarm ? "blipcount_geiger-pi_alarm=ON" : "blipcount_geiger-pi_alarm=OFF"};
    EXPECT_EQ(rendered, expected);
  }
}

}  // namespace
