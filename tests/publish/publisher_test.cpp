// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "publish/publisher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mqtt_rig.h"
#include "period_samples.h"
#include "support/child_process.h"
#include "support/log_lines.h"

namespace {

using mqtt_rig::Broker;
using mqtt_rig::CountOf;
using mqtt_rig::LastOf;
using mqtt_rig::Message;
using mqtt_rig::Subscriber;
using std::chrono::milliseconds;

// Base topic for every publisher in these tests; state and availability lie directly under it.
constexpr char kBase[] = "blipcount-test/station";
const std::string kState = std::string(kBase) + "/state";
const std::string kAvailability = std::string(kBase) + "/availability";

// The password defaults to the broker's one login; the refused-login test passes another.
PublisherOptions TestOptions(uint16_t port, const std::string& password = Broker::kPassword) {
  PublisherOptions options;
  options.host = "127.0.0.1";
  options.port = port;
  options.user = Broker::kUser;
  options.password = password;
  options.topics = MakeMqttTopics(kBase, "teststation");
  options.version = "0.83";
  // Quick tries, so that a test sees several of them in a second.
  options.retry_min = milliseconds(50);
  // Short answer timeout: the silent broker test needs "no answer to the login" well within
  // Eventually's ten seconds.
  options.retry_max = milliseconds(200);
  options.answer_timeout = milliseconds(500);
  return options;
}

// Waits, with short sleeps, until `done` holds (at most ten seconds).
template <typename Done>
bool Eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // `done` is checked before any sleep, so a condition that already holds returns at once; it is
  // checked again after each 10 ms sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

int32_t CountsOf(const std::string& state) {
  // The state payload is JSON; `at` throws if it has no "counts".
  return nlohmann::json::parse(state).at("counts").get<int32_t>();
}

bool HasStateWithCounts(const std::vector<Message>& messages, int32_t counts) {
  return std::any_of(messages.begin(), messages.end(), [&](const Message& m) {
    return m.topic == kState && CountsOf(m.payload) == counts;
  });
}

TEST(StartPublisher, FollowsTheConf) {
  struct Case {
    const char* topic;
    // The expected log line when no publisher starts; nullptr means the log stays empty.
    const char* line;  // nullptr: none
    bool mqtt;
    bool started;
  };
  // mqtt off never starts a publisher; mqtt on starts one even with an empty topic; a topic with
  // '+' or '#' is refused with one line.
  const Case cases[] = {
      {"", nullptr, false, false},
      {"", nullptr, true, true},
      {"home/meter", nullptr, true, true},
      {"home/+/meter",
       "MQTT: \"home/+/meter\" cannot be a topic to publish to (no '+' or '#'); nothing is "
       "published.",
       true, false},
      {"#", "MQTT: \"#\" cannot be a topic to publish to (no '+' or '#'); nothing is published.",
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    Config config;
    config.mqtt = c.mqtt;
    config.mqtt_topic = c.topic;
    config.mqtt_host = "127.0.0.1";
    config.mqtt_port = mqtt_rig::FreePort();  // nothing listens there
    std::vector<std::string> lines;
    std::mutex mutex;
    {
      const std::unique_ptr<Publisher> publisher = StartPublisher(config, [&](std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
      });
      EXPECT_EQ(publisher != nullptr, c.started);
    }
    if (c.started) continue;  // the started ones may have said they cannot reach the broker
    EXPECT_EQ(lines,
              c.line == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST(Publisher, PublishesDiscoveryAvailabilityAndStateThenOfflineAtTheEnd) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.port(), {"homeassistant/#", std::string(kBase) + "/#"});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  LogLines log;
  auto publisher = std::make_unique<Publisher>(TestOptions(broker.port()), log.Function());
  // Connected before the first period, so that period goes out on a live connection.
  ASSERT_TRUE(Eventually([&] { return publisher->status() == Publisher::Status::kConnected; }));
  // The expected "time" below is one second after this millisecond count.
  PeriodReport period = OneSecondPeriod(1'800'000'000'000, 42);
  period.cpm = 2520;
  period.usvh = 42;
  period.alarm_on = true;
  publisher->OnPeriod(period);
  // A Read File period is not the station's state.
  publisher->OnPeriod(OneSecondPeriod(1'800'000'001'000, 7, "old.wav"));

  const std::vector<Message> seen = subscriber.WaitFor([](const std::vector<Message>& m) {
    return CountOf(m, kState) >= 1 && CountOf(m, kAvailability) >= 1;
  });
  // rfind at 0 is a starts-with test; every discovery config must point at this publisher's state
  // and availability topics.
  const auto count_configs = [](const std::vector<Message>& messages) {
    size_t configs = 0;
    for (const Message& m : messages) {
      if (m.topic.rfind("homeassistant/", 0) != 0) continue;
      ++configs;
      const nlohmann::json config = nlohmann::json::parse(m.payload);
      EXPECT_EQ(config.at("state_topic"), kState);
      EXPECT_EQ(config.at("availability_topic"), kAvailability);
    }
    return configs;
  };
  // Seven discovery configs are expected.
  EXPECT_EQ(count_configs(seen), 7u);
  EXPECT_EQ(LastOf(seen, kAvailability), "online");
  // Only one state: the Read File period sent second is not published.
  ASSERT_EQ(CountOf(seen, kState), 1u);
  // All of it is retained: Home Assistant, started later, finds the sensors, `online` and the
  // latest state at once.
  Subscriber later(broker.port(), {"homeassistant/#", std::string(kBase) + "/#"});
  // Nine retained messages: the seven configs, `online` and the one state.
  const std::vector<Message> kept = later.WaitFor(
      [](const std::vector<Message>& m) { return m.size() >= 9 && CountOf(m, kState) == 1; });
  EXPECT_EQ(kept.size(), 9u);
  EXPECT_EQ(count_configs(kept), 7u);
  EXPECT_EQ(LastOf(kept, kAvailability), "online");
  // A late subscriber gets them only from the broker's retained store, so each carries the retain
  // flag.
  for (const Message& m : kept) EXPECT_TRUE(m.retained) << m.topic;
  EXPECT_EQ(LastOf(kept, kState), LastOf(seen, kState));
  const nlohmann::json state = nlohmann::json::parse(LastOf(seen, kState));
  EXPECT_EQ(state.at("counts"), 42);
  EXPECT_EQ(state.at("cpm"), 2520);
  EXPECT_EQ(state.at("alarm"), true);
  EXPECT_EQ(state.at("time"), "2027-01-15T08:00:01.000Z");
  EXPECT_TRUE(Eventually([&] { return publisher->progress().states_delivered == 1; }));
  // periods_taken is 1: the Read File period is not counted either.
  EXPECT_EQ(publisher->progress().periods_taken, 1u);

  // Destroying the publisher is what makes `offline` appear.
  publisher.reset();
  const std::vector<Message> after = subscriber.WaitFor(
      [](const std::vector<Message>& m) { return LastOf(m, kAvailability) == "offline"; });
  EXPECT_EQ(LastOf(after, kAvailability), "offline");
  // A clean run logs only the connected line.
  EXPECT_EQ(log.Take(),
            std::vector<std::string>{
                "MQTT: connected to the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                "; the state goes to \"blipcount-test/station/state\"."});
}

TEST(Publisher, DeliversOnlyTheLatestStateWhenTheBrokerComesUp) {
  // The port is reserved but nothing listens yet, so each try is refused.
  Broker broker;  // not started yet
  LogLines log;
  Publisher publisher(TestOptions(broker.port()), log.Function());
  // Periods keep coming while the broker is away; tries fail every 50 to 200 ms meanwhile.
  for (int32_t counts = 1; counts <= 20; ++counts) {
    // 20 periods 40 ms apart take about 800 ms, enough for at least three tries at 50 to 200 ms
    // each.
    publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000 + int64_t{counts} * 1000, counts));
    std::this_thread::sleep_for(milliseconds(40));
  }
  EXPECT_GE(publisher.progress().connect_tries, 3u);
  EXPECT_EQ(publisher.progress().periods_taken, 20u);
  EXPECT_EQ(publisher.status(), Publisher::Status::kDown);

  ASSERT_TRUE(broker.Start()) << broker.Log();
  ASSERT_TRUE(Eventually([&] { return publisher.progress().states_delivered == 1; }));
  // The state is retained: a subscriber that comes later gets the latest one, and only it.
  Subscriber subscriber(broker.port(), {kState});
  const std::vector<Message> seen =
      subscriber.WaitFor([](const std::vector<Message>& m) { return CountOf(m, kState) >= 1; });
  ASSERT_EQ(CountOf(seen, kState), 1u);
  EXPECT_EQ(CountsOf(LastOf(seen, kState)), 20);
  EXPECT_EQ(publisher.progress().states_delivered, 1u);  // the older ones were replaced

  const std::vector<std::string> lines = log.Take();
  // One line for going down and one for connecting, none for the failed tries between.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "MQTT: cannot reach the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                " (Connection refused); counting goes on, and the latest state is "
                "published when the broker is back.");
  EXPECT_EQ(lines[1].rfind("MQTT: connected to the broker", 0), 0u);
}

TEST(Publisher, ReconnectsAfterTheBrokerRestartsAndPublishesAgain) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.port(), {"homeassistant/#", std::string(kBase) + "/#"});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  LogLines log;
  Publisher publisher(TestOptions(broker.port()), log.Function());
  publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000, 1));
  ASSERT_TRUE(Eventually([&] { return publisher.progress().states_delivered == 1; }));

  broker.Stop();
  ASSERT_TRUE(Eventually([&] { return publisher.status() == Publisher::Status::kDown; }));
  // Cleared once the broker is down, so only what comes after the restart is looked at.
  subscriber.Clear();
  // Counts 2 to 10, 50 ms apart while the broker is down; with the first period that makes 10
  // taken.
  for (int32_t counts = 2; counts <= 10; ++counts) {
    publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000 + int64_t{counts} * 1000, counts));
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(publisher.progress().periods_taken, 10u);

  ASSERT_TRUE(broker.Start()) << broker.Log();
  // The broker kept nothing: discovery, `online` and the latest state come again.
  const std::vector<Message> seen = subscriber.WaitFor([](const std::vector<Message>& m) {
    return HasStateWithCounts(m, 10) && LastOf(m, kAvailability) == "online";
  });
  EXPECT_TRUE(HasStateWithCounts(seen, 10));
  EXPECT_FALSE(HasStateWithCounts(seen, 5));  // the ones between are replaced, not queued
  EXPECT_EQ(LastOf(seen, kAvailability), "online");
  // Discovery is sent once per connection: after the Clear, one cpm config.
  EXPECT_EQ(CountOf(seen, "homeassistant/sensor/blipcount-test_station/cpm/config"), 1u);
  // A period after the reconnect is published as it comes.
  publisher.OnPeriod(OneSecondPeriod(1'800'000'011'000, 11));
  EXPECT_TRUE(HasStateWithCounts(
      subscriber.WaitFor([](const std::vector<Message>& m) { return HasStateWithCounts(m, 11); }),
      11));

  // One line per change, none per failed try.
  const std::vector<std::string> lines = log.Take();
  // Expected lines: connected, lost, and connected again, the same text as the first.
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("MQTT: connected to the broker", 0), 0u);
  EXPECT_EQ(lines[1].rfind("MQTT: the connection to the broker at 127.0.0.1:", 0), 0u);
  EXPECT_EQ(lines[2], lines[0]);
}

TEST(Publisher, WrongPasswordIsLoggedOnceAndPeriodsAreStillTaken) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  LogLines log;
  Publisher publisher(TestOptions(broker.port(), "not the password"), log.Function());
  // 30 periods 40 ms apart, about 1.2 s, with at least four login tries in that time.
  for (int32_t counts = 1; counts <= 30; ++counts) {
    publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000 + int64_t{counts} * 1000, counts));
    std::this_thread::sleep_for(milliseconds(40));
  }
  EXPECT_GE(publisher.progress().connect_tries, 4u);
  EXPECT_EQ(publisher.progress().periods_taken, 30u);
  EXPECT_EQ(publisher.progress().states_delivered, 0u);
  EXPECT_EQ(publisher.status(), Publisher::Status::kRefused);
  // The refusal is logged once for all the tries.
  EXPECT_EQ(log.Take(), std::vector<std::string>{
                            "MQTT: the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                            " refused the login (Connection Refused: not authorised.); counting "
                            "goes on, and the login is tried again now and then."});
}

TEST(Publisher, BrokerThatNeverAnswersCountsAsDownAndHoldsNothingUp) {
  // This broker takes the connection but never reads it, so the login gets no answer and the 500
  // ms answer timeout decides.
  mqtt_rig::SilentBroker broker(false);
  ASSERT_NE(broker.port(), 0);
  LogLines log;
  {
    Publisher publisher(TestOptions(broker.port()), log.Function());
    // 10000 periods with no pause, all taken while the login hangs.
    for (int32_t counts = 1; counts <= 10000; ++counts) {
      publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000 + int64_t{counts} * 1000, counts));
    }
    EXPECT_EQ(publisher.progress().periods_taken, 10000u);
    ASSERT_TRUE(Eventually([&] { return publisher.status() == Publisher::Status::kDown; }));
  }
  EXPECT_EQ(log.Take(),
            std::vector<std::string>{
                "MQTT: cannot reach the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                " (no answer to the login); counting goes on, and the latest state is "
                "published when the broker is back."});
}

// A broker that hangs after the login: libmosquitto's keep-alive (5 s, the least it takes) finds
// it out, and the connection counts as lost.
TEST(Publisher, BrokerThatHangsIsFoundOutByTheKeepAlive) {
  // This broker answers CONNECT with a CONNACK and then never reads, so the publisher counts as
  // connected.
  mqtt_rig::SilentBroker broker(true);
  ASSERT_NE(broker.port(), 0);
  LogLines log;
  PublisherOptions options = TestOptions(broker.port());
  options.keepalive_seconds = 5;
  Publisher publisher(options, log.Function());
  publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000, 1));
  ASSERT_TRUE(Eventually([&] { return publisher.status() == Publisher::Status::kConnected; }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Periods keep coming until the keep-alive gives up, at most 20 s.
  while (log.CountContaining("was lost") == 0 && std::chrono::steady_clock::now() < deadline) {
    publisher.OnPeriod(OneSecondPeriod(1'800'000'000'000, 2));
    std::this_thread::sleep_for(milliseconds(100));
  }
  // The silent broker never answers a publish, so no state counts as delivered.
  EXPECT_EQ(publisher.progress().states_delivered, 0u);
  const std::vector<std::string> lines = log.Take();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("MQTT: connected to the broker", 0), 0u);
  EXPECT_EQ(lines[1],
            "MQTT: the connection to the broker at 127.0.0.1:" + std::to_string(broker.port()) +
                " was lost (the broker stopped answering); counting goes on, and the "
                "latest state is published when the broker is back.");
}

// A try held up where the host name is looked up (a name server that does not answer): the end
// lets the client thread go instead of waiting for it, and the log hears nothing more from it.
TEST(Publisher, EndDoesNotWaitForATryThatIsHeldUp) {
  // entered: the hook has started; opened: the test lets it go; timed_out: it waited ten seconds
  // in vain; left: it has returned.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool opened = false;
    bool timed_out = false;
    bool left = false;
  };
  // Shared with the hook by value, so the gate stays alive for the client thread even after the
  // publisher is gone.
  const auto gate = std::make_shared<Gate>();
  // Nothing listens on this port, so the try after the hook fails.
  PublisherOptions options = TestOptions(mqtt_rig::FreePort());
  options.before_connect = [gate] {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->changed.notify_all();
    // Bounded, so that an end that waits for it shows as a failure, not as a hung test.
    gate->timed_out =
        !gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->opened; });
    gate->left = true;
    gate->changed.notify_all();
  };
  LogLines log;
  auto publisher = std::make_unique<Publisher>(options, log.Function());
  {
    // Waits until the try is inside the hook, so the end below comes while it is held up.
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(
        gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->entered; }));
  }
  // This reset must return while the hook still blocks.
  publisher.reset();
  std::unique_lock lock(gate->mutex);
  EXPECT_FALSE(gate->left);  // the end came while the try was still held up
  gate->opened = true;
  gate->changed.notify_all();
  // Once released, the hook must return.
  ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->left; }));
  // It returned because it was opened, not because its ten seconds ran out.
  EXPECT_FALSE(gate->timed_out);
  lock.unlock();
  // The try that follows fails (nothing listens on the port) and is not logged.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(log.Take(), std::vector<std::string>{});
}

TEST(Publisher, LastWillSaysOfflineWhenTheStationIsKilled) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.port(), {kAvailability});
  ASSERT_TRUE(subscriber.WaitSubscribed());
  // The station binary gets host, port, login and base topic as its five arguments.
  ChildProcess station({MQTT_STATION_BINARY, "127.0.0.1", std::to_string(broker.port()),
                        Broker::kUser, Broker::kPassword, kBase},
                       {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(station.started());
  // The station's first output line must be the connected line.
  ASSERT_EQ(station.NextLine().rfind("MQTT: connected to the broker", 0), 0u);
  EXPECT_EQ(LastOf(subscriber.WaitFor([](const std::vector<Message>& m) {
              return LastOf(m, kAvailability) == "online";
            }),
                   kAvailability),
            "online");
  // SIGKILL gives the station no chance to send `offline` itself; it must come from the last will
  // it registered with the broker.
  station.Signal(SIGKILL);
  EXPECT_EQ(LastOf(subscriber.WaitFor([](const std::vector<Message>& m) {
              return LastOf(m, kAvailability) == "offline";
            }),
                   kAvailability),
            "offline");
}

}  // namespace
