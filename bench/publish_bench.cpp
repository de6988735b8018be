// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// What MQTT publishing costs the owner thread. Each benchmark reports its limit beside its
// figure:
//   BM_OwnerThreadPerPeriod  handing a period to the publisher, a period every 200 us (so that
//                            each one wakes the client thread), against 100 us, with the broker
//                            0: a socket that takes the connection and never reads
//                            1: one that accepts the login, then never reads again (the state
//                               is never acknowledged; every newer one replaces it)
//                            2: a real Mosquitto broker on 127.0.0.1 (skipped without one)
//   BM_WakeAThreadBaseline   the floor of that: waking a waiting thread through an eventfd
//   BM_PublisherEnd          the end of a publisher connected to broker 1 (its `offline` is
//                            never acknowledged) and to broker 2, against the program's second
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mqtt_rig.h"
#include "publish/publisher.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOwnerLimitUs = 100;
constexpr double kEndLimitMs = 1000;
constexpr auto kBetweenPeriods = std::chrono::microseconds(200);

PublisherOptions OptionsFor(uint16_t port) {
  PublisherOptions options;
  options.host = "127.0.0.1";
  options.port = port;
  // The silent brokers take any login.
  options.user = mqtt_rig::Broker::kUser;
  options.password = mqtt_rig::Broker::kPassword;
  options.topics = MakeMqttTopics("blipcount-bench/station", "bench");
  options.version = "bench";
  return options;
}

PeriodReport Period(int64_t index) {
  PeriodReport period;
  period.start_ms = 1'800'000'000'000 + index * 1000;
  period.end_ms = period.start_ms + 1000;
  period.seconds = 1;
  period.counts = static_cast<int32_t>(index % 40);
  period.cpm = period.counts * 60.0;
  period.usvh = period.cpm / 60;
  return period;
}

// The broker of the benchmark's argument (the test's own: on 127.0.0.1, a port of 19000 to
// 19999, stopped by its process id).
struct AnyBroker {
  explicit AnyBroker(int64_t kind) {
    if (kind == 2) {
      real = std::make_unique<mqtt_rig::Broker>();
      started = real->Start();
    } else {
      silent = std::make_unique<mqtt_rig::SilentBroker>(kind == 1);
      started = silent->port() != 0;
    }
  }
  uint16_t port() const { return real ? real->port() : silent->port(); }
  bool ready() const { return started; }
  std::unique_ptr<mqtt_rig::SilentBroker> silent;
  std::unique_ptr<mqtt_rig::Broker> real;
  bool started = false;
};

void BM_OwnerThreadPerPeriod(benchmark::State& bench) {
  AnyBroker broker(bench.range(0));
  if (!broker.ready()) {
    bench.SkipWithError("no broker");
    return;
  }
  Publisher publisher(OptionsFor(broker.port()), nullptr);
  // Connected (or, for broker 0, connecting) before the clock starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> calls_us;
  calls_us.reserve(static_cast<size_t>(bench.max_iterations));
  int64_t index = 0;
  for (auto _ : bench) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const PeriodReport period = Period(index++);
    const auto started = Clock::now();
    publisher.OnPeriod(period);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    bench.SetIterationTime(seconds);
    calls_us.push_back(seconds * 1e6);
    std::this_thread::sleep_for(kBetweenPeriods);
  }
  std::sort(calls_us.begin(), calls_us.end());
  if (!calls_us.empty()) {
    bench.counters["p999_us"] = calls_us[calls_us.size() * 999 / 1000];
    bench.counters["slowest_us"] = calls_us.back();
  }
  bench.counters["limit_us"] = kOwnerLimitUs;
  const Publisher::Progress progress = publisher.progress();
  bench.counters["delivered"] = static_cast<double>(progress.states_delivered);
}

// The floor of any hand-over that wakes a thread: an eventfd written on the owner thread, read by
// a thread waiting in poll(), at the same spacing, without a publisher.
void BM_WakeAThreadBaseline(benchmark::State& bench) {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<bool> stopping{false};
  std::thread waiter([&] {
    while (!stopping) {
      pollfd ready{fd, POLLIN, 0};
      poll(&ready, 1, 1000);
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
    }
  });
  std::vector<double> calls_us;
  calls_us.reserve(static_cast<size_t>(bench.max_iterations));
  for (auto _ : bench) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const uint64_t one = 1;
    const auto started = Clock::now();
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    bench.SetIterationTime(seconds);
    calls_us.push_back(seconds * 1e6);
    std::this_thread::sleep_for(kBetweenPeriods);
  }
  stopping = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
  waiter.join();
  close(fd);
  std::sort(calls_us.begin(), calls_us.end());
  if (!calls_us.empty()) {
    bench.counters["p999_us"] = calls_us[calls_us.size() * 999 / 1000];
    bench.counters["slowest_us"] = calls_us.back();
  }
}

void BM_PublisherEnd(benchmark::State& bench) {
  AnyBroker broker(bench.range(0));
  if (!broker.ready()) {
    bench.SkipWithError("no broker");
    return;
  }
  for (auto _ : bench) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    auto publisher = std::make_unique<Publisher>(OptionsFor(broker.port()), nullptr);
    publisher->OnPeriod(Period(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto started = Clock::now();
    publisher.reset();
    bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
  }
  bench.counters["limit_ms"] = kEndLimitMs;
}

}  // namespace

BENCHMARK(BM_OwnerThreadPerPeriod)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WakeAThreadBaseline)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublisherEnd)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
