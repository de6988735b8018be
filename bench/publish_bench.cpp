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
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "publish/publisher.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOwnerLimitUs = 100;
constexpr double kEndLimitMs = 1000;
constexpr auto kBetweenPeriods = std::chrono::microseconds(200);

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A "broker" on 127.0.0.1 (a port of 19000 to 19999) that takes connections and never reads
// them, or answers the login first and then never reads again.
class SilentBroker {
 public:
  explicit SilentBroker(bool answer_login) : answer_login_(answer_login) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (uint16_t port = 19900; port < 20000 && port_ == 0; ++port) {
      const sockaddr_in address = Loopback(port);
      if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        port_ = port;
      }
    }
    listen(listener_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentBroker() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    for (const int fd : held_) close(fd);
  }
  uint16_t port() const { return port_; }

 private:
  void Serve() {
    while (!stopping_) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      held_.push_back(fd);
      if (!answer_login_) continue;
      // The CONNECT packet: its fixed header, then as many bytes as it says (under 128 here).
      unsigned char header[2];
      if (recv(fd, header, 2, MSG_WAITALL) != 2) continue;
      std::vector<unsigned char> rest(header[1]);
      recv(fd, rest.data(), rest.size(), MSG_WAITALL);
      const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
      send(fd, connack, sizeof connack, MSG_NOSIGNAL);
    }
  }
  const bool answer_login_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> held_;
  std::thread thread_;
};

// A Mosquitto broker without a login, stopped by its process id.
class RealBroker {
 public:
  RealBroker() {
    folder_ = std::filesystem::temp_directory_path() /
              ("blipcount-bench-mqtt-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    port_ = 19899;
    std::ofstream(folder_ / "mosquitto.conf")
        << "listener " << port_ << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    std::string program = "mosquitto";
    std::string flag = "-c";
    std::string conf = (folder_ / "mosquitto.conf").string();
    char* argv[] = {program.data(), flag.data(), conf.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "mosquitto.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, "mosquitto", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && pid_ > 0 && !ready(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~RealBroker() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(folder_);
  }
  bool ready() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port_);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }
  uint16_t port() const { return port_; }

 private:
  std::filesystem::path folder_;
  uint16_t port_ = 0;
  pid_t pid_ = 0;
};

PublisherOptions OptionsFor(uint16_t port) {
  PublisherOptions options;
  options.host = "127.0.0.1";
  options.port = port;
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

// The broker of the benchmark's argument; false (with the reason given) when there is none.
struct AnyBroker {
  explicit AnyBroker(int64_t kind) {
    if (kind == 2) {
      real = std::make_unique<RealBroker>();
    } else {
      silent = std::make_unique<SilentBroker>(kind == 1);
    }
  }
  uint16_t port() const { return real ? real->port() : silent->port(); }
  bool ready() const { return real ? real->ready() : silent->port() != 0; }
  std::unique_ptr<SilentBroker> silent;
  std::unique_ptr<RealBroker> real;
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
