// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// The status page for the largest history (999,999 entries, the largest scroll width) must be
// built in under 20 ms. Measured here with the snapshot under the mutex, against two baselines
// in the same run: the list formatted with one snprintf per entry, and a plain copy of as many
// bytes as the page has.
//
// The request -> response step is also counted in heap allocations: none once warm.
//
// Three helper modes serve the HTTP load measurement (scripts/measure_http.sh):
//   server_bench --serve PORT          a status server in this folder until SIGTERM or SIGINT
//   server_bench --bitmap FILE W H     writes a 24-bit BMP test picture for cjpeg
//   server_bench --load PORT PATH BODY CONNECTIONS SECONDS
//                                      a client that opens one connection per request on
//                                      127.0.0.1 and checks every response whole: a status line
//                                      of 200, and a body of exactly BODY bytes; prints
//                                      "requests/s ok bad"
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/counter_state.h"
#include "core/owner_thread.h"
#include "server/http_server.h"
#include "server/request_answer.h"
#include "server/status_page.h"

// Every heap allocation of the process, for the per-request count. Not inlined: GCC would
// otherwise see malloc() and free() meet new- and delete-expressions and warn of a mismatch that
// these replacements make sound.
std::atomic<uint64_t> g_allocations{0};

__attribute__((noinline)) void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

constexpr uint32_t kLargestHistory = 999999;
constexpr double kLimitMs = 20.0;

// A forever run over the largest window, with counts like a survey meter's (0 to `top`).
void FillState(CounterState& state, uint32_t entries, uint32_t top) {
  state.repeat = FOREVER_REPEAT;
  state.scrollwidth = entries + 1;
  state.history = CountHistory::Allocate(entries);
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> counts(0, top);
  for (uint32_t i = 0; i < entries; ++i) state.history.Store(i, counts(random));
  state.iteration = entries;
}

void Page(benchmark::State& bench, uint32_t top) {
  CounterState state;
  FillState(state, static_cast<uint32_t>(bench.range(0)), top);
  StatusSnapshot snapshot;
  std::string page;
  for (auto _ : bench) {
    TakeStatusSnapshot(state, snapshot);
    snapshot.time_stamp = TimeStamp();
    benchmark::DoNotOptimize(BuildStatusPage(page, snapshot));
  }
  bench.counters["page_bytes"] = static_cast<double>(page.size());
  bench.counters["limit_ms"] = kLimitMs;
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * page.size()));
}

// Counts of up to four digits, as a survey meter gives them per period.
void BM_StatusPage(benchmark::State& bench) { Page(bench, 2000); }
// Every count of ten digits: the slow path of the formatter for every entry.
void BM_StatusPageTenDigitCounts(benchmark::State& bench) { Page(bench, 2000000000); }

void BM_SnapshotUnderMutex(benchmark::State& bench) {
  CounterState state;
  FillState(state, static_cast<uint32_t>(bench.range(0)), 2000);
  StatusSnapshot snapshot;
  for (auto _ : bench) {
    TakeStatusSnapshot(state, snapshot);
    benchmark::DoNotOptimize(snapshot.history.data());
  }
}

// Baseline: the same list with one snprintf("%4d, ") per entry.
void BM_BaselineSnprintfList(benchmark::State& bench) {
  CounterState state;
  FillState(state, static_cast<uint32_t>(bench.range(0)), 2000);
  std::span<const uint32_t> counts = state.history.First(state.iteration);
  std::string list;
  for (auto _ : bench) {
    list.clear();
    char cell[16];
    for (size_t i = 0; i < counts.size(); ++i) {
      if (i % 10 == 0) list += "<br>\n";
      const int n = std::snprintf(cell, sizeof cell, "%4d, ", static_cast<int>(counts[i]));
      list.append(cell, static_cast<size_t>(n));
    }
    benchmark::DoNotOptimize(list.data());
  }
}

// Baseline: copying as many bytes as the page holds, the least any builder can cost.
void BM_BaselineCopyPageBytes(benchmark::State& bench) {
  CounterState state;
  FillState(state, static_cast<uint32_t>(bench.range(0)), 2000);
  StatusSnapshot snapshot;
  TakeStatusSnapshot(state, snapshot);
  std::string page;
  BuildStatusPage(page, snapshot);
  std::string copy(page.size(), '\0');
  for (auto _ : bench) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

// One request answered as the server answers it (snapshot, time stamp, response), with the
// heap allocations it makes once the scratch strings have grown: the goal is none.
void Answer(benchmark::State& bench, const char* request) {
  CounterState state;
  FillState(state, 60, 60);
  state.repeat = 100;
  std::vector<char> buffer(kServerBufferSize);
  AnswerScratch scratch;
  char stamp[kTimeStampRoom];
  const std::string_view text(request);
  AnswerRequest(text, state, buffer, scratch, "");  // the strings grow to their size
  const uint64_t before = g_allocations.load();
  for (auto _ : bench) {
    const size_t stamp_length = FormatTimeStamp(std::time(nullptr), stamp);
    benchmark::DoNotOptimize(
        AnswerRequest(text, state, buffer, scratch, {stamp, stamp_length}).size());
  }
  bench.counters["allocations_per_request"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(bench.iterations());
}
void BM_AnswerPage(benchmark::State& bench) { Answer(bench, "GET / HTTP/1.1\r\n\r\n"); }
void BM_AnswerMetrics(benchmark::State& bench) { Answer(bench, "GET /metrics HTTP/1.1\r\n\r\n"); }
void BM_AnswerStatusJson(benchmark::State& bench) {
  Answer(bench, "GET /status.json HTTP/1.1\r\n\r\n");
}
BENCHMARK(BM_AnswerPage);
BENCHMARK(BM_AnswerMetrics);
BENCHMARK(BM_AnswerStatusJson);

BENCHMARK(BM_StatusPage)->Arg(10)->Arg(kLargestHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusPageTenDigitCounts)->Arg(kLargestHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotUnderMutex)->Arg(kLargestHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSnprintfList)->Arg(kLargestHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineCopyPageBytes)->Arg(kLargestHistory)->Unit(benchmark::kMillisecond);

// A run of 100 periods of one second, 60 of them taken: the page a browser would see.
int Serve(int port) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before the server thread starts

  CounterState state;
  TaskQueue owner;
  state.owner = &owner;
  state.repeat = 100;
  state.history = CountHistory::Allocate(100);
  std::mt19937 random(11);
  std::uniform_int_distribution<uint32_t> counts(20, 60);
  for (uint32_t i = 0; i < 60; ++i) state.history.Store(i, counts(random));
  state.iteration = 60;
  state.current_cpm = 40 * 60.0;

  StatusServer server(state, static_cast<uint16_t>(port));
  if (server.WaitListening(std::chrono::seconds(10)) == 0) {
    owner.RunPending();
    std::fprintf(stderr, "server_bench: the status server did not start on port %d\n", port);
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  return 0;
}

// One connection per request, as a browser without keep-alive makes them, each response checked
// whole. `connections` threads, each with one connection at a time.
int Load(int port, const std::string& path, size_t body_bytes, int connections, double seconds) {
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::atomic<uint64_t> ok{0};
  std::atomic<uint64_t> bad{0};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> clients;
  clients.reserve(static_cast<size_t>(connections));
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&] {
      std::string response;
      response.reserve(body_bytes + 4096);
      std::vector<char> chunk(size_t{256} * 1024);
      uint64_t mine_ok = 0;
      uint64_t mine_bad = 0;
      while (std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool whole =
            fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size());
        response.clear();
        while (whole) {
          const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
          if (n == 0) break;
          if (n < 0) {
            whole = false;  // a reset loses the response's end
            break;
          }
          response.append(chunk.data(), static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
        const size_t header_end = response.find("\r\n\r\n");
        whole = whole && header_end != std::string::npos &&
                (response.starts_with("HTTP/1.0 200 ") || response.starts_with("HTTP/1.1 200 ")) &&
                response.size() - header_end - 4 == body_bytes;
        ++(whole ? mine_ok : mine_bad);
      }
      ok += mine_ok;
      bad += mine_bad;
    });
  }
  for (std::thread& client : clients) client.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f %llu %llu\n", static_cast<double>(ok.load()) / elapsed,
              static_cast<unsigned long long>(ok.load()),
              static_cast<unsigned long long>(bad.load()));
  return 0;
}

// A picture the size of a graph window: dark background, a green curve, a white frame.
int WriteBitmap(const char* file, int width, int height) {
  const uint32_t row_bytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(height);
  std::string bmp = "BM";
  auto put = [&bmp](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(54 + image_bytes, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  for (uint32_t value : {0u, image_bytes, 2835u, 2835u, 0u, 0u}) put(value, 4);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const int curve = height / 2 + static_cast<int>((height / 3) * std::sin(x / 40.0));
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      const uint32_t rgb = frame ? 0xffffff : (std::abs(y - curve) < 2 ? 0x00c000 : 0x101010);
      row.push_back(static_cast<char>(rgb));
      row.push_back(static_cast<char>(rgb >> 8));
      row.push_back(static_cast<char>(rgb >> 16));
    }
    row.resize(row_bytes, '\0');
    bmp += row;
  }
  std::ofstream out(file, std::ios::binary);
  out << bmp;
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(std::atoi(argv[2]));
  if (argc == 7 && std::strcmp(argv[1], "--load") == 0) {
    return Load(std::atoi(argv[2]), argv[3], std::strtoull(argv[4], nullptr, 10),
                std::atoi(argv[5]), std::atof(argv[6]));
  }
  if (argc == 5 && std::strcmp(argv[1], "--bitmap") == 0) {
    return WriteBitmap(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
