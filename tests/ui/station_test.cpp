// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// `blipcount --headless` from outside: the real program as a child process without any display
// (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset), its log read from standard output.
// - The line input through PortAudio from ALSA's file plugin (not paced, so periods come fast):
//   every period it logged is in the record when SIGTERM has ended it, the record passes SQLite's
//   integrity check, and the settings file is not written.
// - The simulated meter (paced, one period a second): the status page, /metrics and
//   /status.json agree with the log, and the graph pictures are written.
// - A real Prometheus server scraping the station's /metrics stores the pulses the log shows.
// - Start-up failures: one line on standard error and a failure code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "click_signal.h"
#include "core/counter_state.h"
#include "core/text_format.h"
#include "files/settings_file.h"
#include "server/http_client.h"
#include "support/child_program.h"
#include "support/temp_dir.h"

namespace {

using Clock = ChildClock;
constexpr uint32_t kClicksPerSecond = 9;
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// The tests' ports: BLIPCOUNT_TEST_PORTS=FIRST-LAST where the machine gives the tests a range,
// else 20000-20999.
std::pair<uint16_t, uint16_t> PortRange() {
  unsigned first = 20000, last = 20999;
  if (const char* range = std::getenv("BLIPCOUNT_TEST_PORTS")) {
    std::sscanf(range, "%u-%u", &first, &last);
  }
  return {static_cast<uint16_t>(first), static_cast<uint16_t>(last)};
}

// A listening socket on every address at a free port of the range, held while it lives.
class HeldPort {
 public:
  HeldPort() {
    const auto [first, last] = PortRange();
    static unsigned next = static_cast<unsigned>(getpid());
    for (unsigned tries = 0; tries <= unsigned{last} - first && port_ == 0; ++tries) {
      const auto port = static_cast<uint16_t>(first + next++ % (last - first + 1u));
      fd_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_ANY);
      address.sin_port = htons(port);
      if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(fd_.get(), 1) == 0) {
        port_ = port;
      }
    }
    EXPECT_NE(port_, 0) << "no free port";
  }
  uint16_t port() const { return port_; }

 private:
  UniqueFd fd_;
  uint16_t port_ = 0;
};

// A port of the range that was free a moment ago.
uint16_t FreePort() { return HeldPort().port(); }

// The environment of every run here: no display of any kind, the sanitizers' settings, `more`.
// Under LeakSanitizer, the list of suppressions used is not printed: standard error is the
// station's own.
std::vector<std::string> StationEnvironment(std::vector<std::string> more = {}) {
  more.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                 LSAN_SUPPRESSIONS);
  for (std::string& e : SanitizerEnvironment(LSAN_SUPPRESSIONS)) more.push_back(std::move(e));
  return ChildEnvironment(more, kNoDisplay);
}

// The counts of the period lines among `lines` (forever mode: "Counts=N CPM=...").
struct LoggedPeriod {
  uint32_t counts = 0;
  uint32_t cpm = 0;
};
std::vector<LoggedPeriod> LoggedPeriods(const std::vector<std::string>& lines) {
  std::vector<LoggedPeriod> periods;
  for (const std::string& line : lines) {
    LoggedPeriod period;
    if (std::sscanf(line.c_str(), "Counts=%u CPM=%u ", &period.counts, &period.cpm) == 2) {
      periods.push_back(period);
    }
  }
  return periods;
}

// Reads until `n` period lines have come.
bool WaitForPeriods(Program& program, size_t n, Clock::time_point deadline) {
  while (LoggedPeriods(program.lines()).size() < n) {
    if (Clock::now() >= deadline) return false;
    program.ReadUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
  }
  return true;
}

constexpr uint32_t kScrollWidth = 8;

void WriteIni(const std::string& path, uint32_t port, uint32_t repeat = 10) {
  CounterState settings;
  settings.sampletime = 1;
  settings.scrollwidth = kScrollWidth;
  settings.repeat = repeat;
  settings.webport = port;
  ASSERT_TRUE(WriteSettings(settings, path));
}

TEST(Station, LineInputEveryLoggedPeriodIsRecordedWhenSigtermEndsIt) {
  TempDir dir;
  const std::string alsa =
      WriteFileCaptureConfig(dir.path(), MonoClicks(11025, kClicksPerSecond), 4000);
  WriteIni(dir.File("blipcount.ini"), 8080, 7);
  const std::string ini_before = ReadText(dir.File("blipcount.ini"));
  WriteText(dir.File("blipcount.conf"), "# the station's own\nsavegraph_typo = yes\n");

  // The leak check at the exit takes half a second of its own under AddressSanitizer (the other
  // runs here make it); this run times the station's own ending.
  Program program(BLIPCOUNT_BINARY, dir.path(),
                  StationEnvironment({"ALSA_CONFIG_PATH=" + alsa,
                                      "ASAN_OPTIONS=detect_leaks=0:fast_unwind_on_malloc=0"}),
                  {"--headless"});
  ASSERT_TRUE(WaitForPeriods(program, 20, Clock::now() + std::chrono::seconds(60)))
      << program.all();
  const auto sent = Clock::now();
  const int status = program.Terminate(sent + std::chrono::seconds(10));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  std::printf("ended %.0f ms after SIGTERM\n", ms);
  EXPECT_EQ(status, 0) << program.all();
  // The station ends in well under a second (75-180 ms seen); the margin is the sanitizer
  // runtime's own exit on a busy machine, which the process's end includes.
  EXPECT_LT(ms, 2000.0);

  // The log: the banner, the conf's problem line, the forever run's opening, then the periods.
  const std::vector<std::string>& lines = program.lines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], kBanner);
  EXPECT_EQ(lines[1], "blipcount.conf line 2: unknown key \"savegraph_typo\"; ignored.");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 7),
            (std::vector<std::string>{"Audio sampling rate = 11025 per second",
                                      "Opened Audio Input.", "", "Starting recording.",
                                      "Sampling time=1 secs, repeat 999999999 times. (forever) "}))
      << program.all();
  const std::vector<LoggedPeriod> logged = LoggedPeriods(lines);
  ASSERT_GE(logged.size(), 20u);
  // Exact counts through this path are the capture tests' subject; here the file plugin, which
  // runs unpaced, can lose audio to an overrun while the machine is busy, and a period then counts
  // fewer. It never counts more than the clicks it holds, and most periods count them all.
  size_t exact = 0;
  for (const LoggedPeriod& period : logged) {
    EXPECT_LE(period.counts, kClicksPerSecond);
    // One fewer only when a click falls on the period's first frame.
    if (period.counts == kClicksPerSecond || period.counts == kClicksPerSecond - 1) ++exact;
    EXPECT_EQ(period.cpm, period.counts * 60);
  }
  EXPECT_GE(exact * 2, logged.size());

  // Every period logged is in the record, in order, and the record is sound.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.File("blipcount.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  const auto column = [db](const char* sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      values.emplace_back(text == nullptr ? "NULL" : text);
    }
    sqlite3_finalize(statement);
    return values;
  };
  EXPECT_EQ(column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  std::vector<std::string> expected;
  expected.reserve(logged.size());
  for (const LoggedPeriod& period : logged) expected.push_back(std::to_string(period.counts));
  EXPECT_EQ(column("SELECT counts FROM periods ORDER BY id"), expected);
  // One forever run, ended by the signal.
  EXPECT_EQ(column("SELECT repeat || ' ' || forever || ' ' || ended FROM runs"),
            std::vector<std::string>{"999999999 1 stopped"});
  sqlite3_close_v2(db);

  // The settings file was read, not written.
  EXPECT_EQ(ReadText(dir.File("blipcount.ini")), ini_before);
}

// The simulated meter plays at the real rate: one period a second.
TEST(Station, DemoPageMetricsAndJsonAgreeWithTheLogAndThePicturesAreWritten) {
  TempDir dir;
  const uint16_t port = FreePort();
  WriteIni(dir.File("blipcount.ini"), port);
  WriteText(dir.File("blipcount.conf"), "webserver = yes\n");
  const std::string ini_before = ReadText(dir.File("blipcount.ini"));

  Program program(BLIPCOUNT_BINARY, dir.path(), StationEnvironment(), {"--headless", "--demo=600"});
  ASSERT_TRUE(WaitForPeriods(program, 3, Clock::now() + std::chrono::seconds(60))) << program.all();
  const std::optional<std::string> response = Exchange(port, "GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(response.has_value()) << program.all();
  EXPECT_EQ(response->rfind("HTTP/1.0 200", 0), 0u) << *response;
  EXPECT_NE(response->find("Sampling forever.<br>"), std::string::npos) << *response;
  EXPECT_NE(response->find("Sample time=1 secs<br>"), std::string::npos) << *response;

  const std::optional<std::string> metrics = Exchange(port, "GET /metrics HTTP/1.0\r\n\r\n");
  const std::optional<std::string> json = Exchange(port, "GET /status.json HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(metrics.has_value() && json.has_value());
  // A period may end between one answer and the next, or before the log's next line: the log is
  // read on for a moment, and each answer must be that of one of its periods, the third or later.
  program.ReadUntil(Clock::now() + std::chrono::milliseconds(500));
  const std::vector<LoggedPeriod> logged = LoggedPeriods(program.lines());
  ASSERT_GE(logged.size(), 3u);
  std::vector<uint32_t> sums = {0};
  for (const LoggedPeriod& period : logged) sums.push_back(sums.back() + period.counts);
  // In forever mode the page lists the scroll window but its newest entry: the periods before the
  // latest, last, after zeros. The current CPM is the latest period's, the average the listed
  // entries' integer mean.
  const size_t listed = kScrollWidth - 1;
  const auto listed_after = [&](size_t k) {
    std::vector<uint32_t> list(listed > k - 1 ? listed - (k - 1) : 0, 0);
    for (size_t i = k - 1 > listed ? k - 1 - listed : 0; i + 1 < k; ++i) {
      list.push_back(logged[i].counts);
    }
    return list;
  };
  const auto average_cpm = [&](const std::vector<uint32_t>& list) {
    uint32_t sum = 0;
    for (uint32_t c : list) sum += c;
    return sum / static_cast<uint32_t>(listed) * 60;
  };

  const std::string& page = *response;
  bool page_agrees = false;
  for (size_t k = 3; k <= logged.size() && !page_agrees; ++k) {
    const std::vector<uint32_t> list = listed_after(k);
    std::string list_text;
    for (size_t i = 0; i < list.size(); ++i) {
      if (i % 10 == 0) list_text += "<br>\n";
      list_text += StringPrintf("%4u, ", list[i]);
    }
    const std::string expected = StringPrintf(
        "Current CPM=%u<br>\nAve=%u CPM <br>\nSampling forever.<br>\nSample time=1 secs<br>\n",
        logged[k - 1].cpm, average_cpm(list));
    page_agrees = page.find(expected) != std::string::npos &&
                  page.find(list_text + "\n</html>") != std::string::npos;
  }
  EXPECT_TRUE(page_agrees) << page << program.all();

  // /metrics: the counters since the start and the latest period's rate.
  const auto metric = [&](const std::string& name) -> std::optional<double> {
    const size_t at = metrics->find("\n" + name + " ");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(metrics->c_str() + at + name.size() + 2, nullptr);
  };
  const std::optional<double> periods_total = metric("blipcount_periods_total");
  ASSERT_TRUE(periods_total.has_value()) << *metrics;
  const auto k = static_cast<size_t>(*periods_total);
  ASSERT_GE(k, 3u) << *metrics;
  ASSERT_LE(k, logged.size()) << *metrics << program.all();
  EXPECT_EQ(metric("blipcount_pulses_total"), sums[k]) << *metrics;
  EXPECT_EQ(metric("blipcount_counts_per_minute"), logged[k - 1].cpm) << *metrics;
  EXPECT_EQ(metric("blipcount_running"), 1.0) << *metrics;
  EXPECT_EQ(metric("blipcount_period_seconds"), 1.0) << *metrics;

  // /status.json: the same numbers as the page and the counters.
  const nlohmann::json status = nlohmann::json::parse(json->substr(json->find("\r\n\r\n") + 4));
  const auto j = status.at("periods_total").get<size_t>();
  ASSERT_GE(j, 3u) << status;
  ASSERT_LE(j, logged.size()) << status;
  EXPECT_EQ(status.at("pulses_total").get<uint32_t>(), sums[j]) << status;
  EXPECT_EQ(status.at("cpm").get<double>(), logged[j - 1].cpm) << status;
  EXPECT_EQ(status.at("history").get<std::vector<uint32_t>>(), listed_after(j)) << status;
  EXPECT_EQ(status.at("average_cpm").get<uint32_t>(), average_cpm(listed_after(j))) << status;
  EXPECT_TRUE(status.at("forever").get<bool>()) << status;
  EXPECT_TRUE(status.at("running").get<bool>()) << status;
  EXPECT_EQ(status.at("sample_time").get<uint32_t>(), 1u) << status;

  // The pictures, as the graph window writes them while the server runs.
  const std::string bmp = ReadText(dir.File("blipcount.bmp"));
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  int32_t width = 0;
  int32_t height = 0;
  std::memcpy(&width, bmp.data() + 18, sizeof width);
  std::memcpy(&height, bmp.data() + 22, sizeof height);
  EXPECT_EQ(width, 430);
  EXPECT_EQ(std::abs(height), 153);
  const auto jpg_deadline = Clock::now() + std::chrono::seconds(10);
  while (ReadText(dir.File("blipcount.jpg")).size() < 4 && Clock::now() < jpg_deadline) {
    program.ReadUntil(Clock::now() + std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ReadText(dir.File("blipcount.jpg")).substr(0, 2), "\xFF\xD8");

  EXPECT_EQ(program.Terminate(Clock::now() + std::chrono::seconds(10)), 0) << program.all();
  EXPECT_TRUE(std::filesystem::exists(dir.File("blipcount.db")));
  EXPECT_EQ(ReadText(dir.File("blipcount.ini")), ini_before);
}

// --config-dir and --user-dir (the desktop entry's) name the working folder, made when missing:
// the settings are read there and the record is kept there.
TEST(Station, WorkingFolderOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string folder;  // relative to the test's folder
  };
  TempDir dir;
  const std::vector<Case> cases = {
      {"--config-dir", {"--config-dir", dir.File("state/station")}, {}, "state/station"},
      {"--user-dir under XDG_DATA_HOME",
       {"--user-dir"},
       {"XDG_DATA_HOME=" + dir.File("data")},
       "data/blipcount"},
      {"--user-dir under HOME",
       {"--user-dir"},
       {"HOME=" + dir.File("home"), "XDG_DATA_HOME="},
       "home/.local/share/blipcount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--headless", "--demo=600"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::filesystem::create_directories(dir.File(c.folder));
    WriteText(dir.File(c.folder + "/blipcount.conf"), "database = station.db\n");
    Program program(BLIPCOUNT_BINARY, dir.path(), StationEnvironment(c.environment), args);
    ASSERT_TRUE(WaitForPeriods(program, 1, Clock::now() + std::chrono::seconds(30)))
        << program.all();
    EXPECT_EQ(program.Terminate(Clock::now() + std::chrono::seconds(10)), 0) << program.all();
    EXPECT_TRUE(std::filesystem::exists(dir.File(c.folder + "/station.db"))) << program.all();
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.folder + "/blipcount.ini")));
    std::filesystem::remove_all(dir.File(c.folder));
  }
}

// A Prometheus server of the test's own on 127.0.0.1 at `port`, scraping `target` (host:port)
// every second, its data in a folder of its own; stopped by its process id.
class PrometheusServer {
 public:
  PrometheusServer(const std::string& dir, uint16_t port, const std::string& target) : port_(port) {
    const std::string config = dir + "/prometheus.yml";
    WriteText(config,
              "global:\n"
              "  scrape_interval: 1s\n"
              "  scrape_timeout: 1s\n"
              "scrape_configs:\n"
              "  - job_name: blipcount\n"
              "    static_configs:\n"
              "      - targets: ['" +
                  target + "']\n");
    std::vector<std::string> args = {
        "prometheus", "--config.file=" + config, "--storage.tsdb.path=" + dir + "/data",
        "--web.listen-address=127.0.0.1:" + std::to_string(port), "--log.level=warn"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir + "/prometheus.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, "prometheus", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PrometheusServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrometheusServer(const PrometheusServer&) = delete;
  PrometheusServer& operator=(const PrometheusServer&) = delete;

  bool started() const { return pid_ > 0; }

  // The body of a GET on the server's HTTP API; nothing when it did not answer 200.
  std::optional<std::string> Get(const std::string& path) const {
    const std::optional<std::string> response =
        Exchange(port_, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    if (!response || response->rfind("HTTP/1.0 200", 0) != 0) return std::nullopt;
    const size_t body = response->find("\r\n\r\n");
    return body == std::string::npos ? std::nullopt
                                     : std::optional<std::string>(response->substr(body + 4));
  }

 private:
  uint16_t port_;
  pid_t pid_ = 0;
};

// The value of an instant query's first sample ("value":[time,"V"]), or nothing.
std::optional<double> FirstSampleValue(const std::string& answer) {
  if (answer.find("\"status\":\"success\"") == std::string::npos) return std::nullopt;
  const size_t value = answer.find("\"value\":[");
  if (value == std::string::npos) return std::nullopt;
  const size_t open = answer.find('"', answer.find(',', value));
  const size_t close = answer.find('"', open + 1);
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  return std::strtod(answer.substr(open + 1, close - open - 1).c_str(), nullptr);
}

// A real Prometheus server scrapes the station's /metrics: the pulses counter it stored is the sum
// of the counts of the periods the log showed up to its last scrape.
TEST(Station, PrometheusScrapesThePulsesTheLogShows) {
  TempDir dir;
  const uint16_t station_port = FreePort();
  WriteIni(dir.File("blipcount.ini"), station_port);
  WriteText(dir.File("blipcount.conf"), "webserver = yes\n");
  Program program(BLIPCOUNT_BINARY, dir.path(), StationEnvironment(), {"--headless", "--demo=600"});
  ASSERT_TRUE(program.WaitForLine(StringPrintf("HTTPD: Listening on port %u...", station_port),
                                  Clock::now() + std::chrono::seconds(30), ""))
      << program.all();

  TempDir prometheus_dir;
  const PrometheusServer prometheus(prometheus_dir.path(), FreePort(),
                                    StringPrintf("127.0.0.1:%u", station_port));
  ASSERT_TRUE(prometheus.started()) << "prometheus (Debian package prometheus) did not start";
  // Scraped for a few seconds: until the stored counter holds at least three periods.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::optional<double> pulses;
  std::vector<uint32_t> sums = {0};
  for (;;) {
    program.ReadUntil(Clock::now() + std::chrono::milliseconds(500));
    const std::optional<std::string> answer =
        prometheus.Get("/api/v1/query?query=blipcount_pulses_total");
    pulses = answer ? FirstSampleValue(*answer) : std::nullopt;
    sums = {0};
    for (const LoggedPeriod& period : LoggedPeriods(program.lines())) {
      sums.push_back(sums.back() + period.counts);
    }
    if ((pulses && sums.size() > 3 && *pulses >= sums[3]) || Clock::now() > deadline) break;
  }
  ASSERT_TRUE(pulses.has_value()) << ReadText(prometheus_dir.File("prometheus.log"));
  // The counter moves as a period is stored and its log line follows at once; read on a moment,
  // the log has every period the last scrape saw, so the value is one of the sums it shows.
  program.ReadUntil(Clock::now() + std::chrono::milliseconds(300));
  sums = {0};
  for (const LoggedPeriod& period : LoggedPeriods(program.lines())) {
    sums.push_back(sums.back() + period.counts);
  }
  std::printf("Prometheus stored %.0f pulses; the log's sums of periods: %u after %zu periods\n",
              *pulses, sums.back(), sums.size() - 1);
  EXPECT_GE(*pulses, sums[std::min<size_t>(3, sums.size() - 1)]);
  EXPECT_NE(std::find(sums.begin(), sums.end(), static_cast<uint32_t>(*pulses)), sums.end())
      << "Prometheus has " << *pulses << "\n"
      << program.all();
  // The scrape itself went well: the target is up.
  const std::optional<std::string> up = prometheus.Get("/api/v1/query?query=up");
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(FirstSampleValue(*up), 1.0) << *up;
  EXPECT_EQ(program.Terminate(Clock::now() + std::chrono::seconds(10)), 0) << program.all();
}

// A station that cannot do its work says why in one line on standard error and ends with a
// failure code, so that its service manager restarts it; it writes no settings file.
TEST(Station, StartupFailuresEndWithOneLineOnStandardError) {
  const HeldPort taken;
  struct Case {
    const char* name;
    std::string ini;   // "dir": a folder in the file's place; "port": the held port; empty: none
    std::string conf;  // "dir", the file's text, or empty: none
    bool audio = true;
    std::string line;  // what the one line on standard error begins with
  };
  const Case cases[] = {
      {"the port is taken", "port", "webserver = yes\n", true,
       StringPrintf("blipcount: the status server cannot listen on port %u (the port is in use",
                    taken.port())},
      {"blipcount.conf cannot be read", "", "dir", true,
       "blipcount: cannot read blipcount.conf (Is a directory)"},
      {"blipcount.ini cannot be read", "dir", "", true,
       "blipcount: cannot read the settings file blipcount.ini (Is a directory)"},
      {"no audio input", "", "", false, "blipcount: cannot count from the line input: Error: "},
      // Under the settings file, as if it were a folder.
      {"the working folder cannot be made", "port", "", true,
       "blipcount: cannot work in the folder blipcount.ini/state ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Audio from the file plugin, or a capture device whose file does not exist.
    std::string alsa = WriteFileCaptureConfig(dir.path(), MonoClicks(11025, 1), 50);
    if (!c.audio) std::filesystem::remove(dir.File("capture.raw"));
    if (c.ini == "dir") {
      std::filesystem::create_directory(dir.File("blipcount.ini"));
    } else if (c.ini == "port") {
      WriteIni(dir.File("blipcount.ini"), taken.port());
    }
    if (c.conf == "dir") {
      std::filesystem::create_directory(dir.File("blipcount.conf"));
    } else if (!c.conf.empty()) {
      WriteText(dir.File("blipcount.conf"), c.conf);
    }
    const auto ini_text = [&dir] {
      return std::filesystem::is_regular_file(dir.File("blipcount.ini"))
                 ? ReadText(dir.File("blipcount.ini"))
                 : std::string();
    };
    const std::string ini_before = ini_text();
    std::vector<std::string> argv = {BLIPCOUNT_BINARY, "--headless"};
    if (std::string(c.name) == "the working folder cannot be made") {
      argv.push_back("--config-dir=blipcount.ini/state");
    }
    const CommandResult result =
        RunCommand(argv, StationEnvironment({"ALSA_CONFIG_PATH=" + alsa}), dir.path());
    EXPECT_EQ(result.status, 1) << result.err << result.out;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind(c.line, 0), 0u) << result.err;
    EXPECT_EQ(ini_text(), ini_before);
    if (c.ini.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir.File("blipcount.ini")));
    }
  }
}

}  // namespace
