// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// `blipcount --headless` from outside: the real program as a child process without any display
// (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset), its log read from standard output.
// - The line input through PortAudio from ALSA's file plugin (not paced, so periods come fast):
//   every period it logged is in the record when SIGTERM has ended it, the record passes SQLite's
//   integrity check, and the settings file is not written.
// - The simulated meter (paced, one period a second): the status page agrees with the log, and
//   the graph pictures are written.
// - Start-up failures: one line on standard error and a failure code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
  EXPECT_LT(ms, 1000.0);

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
  for (const LoggedPeriod& period : logged) {
    // One fewer only when a click falls on the period's first frame.
    EXPECT_TRUE(period.counts == kClicksPerSecond || period.counts == kClicksPerSecond - 1)
        << period.counts;
    EXPECT_EQ(period.cpm, period.counts * 60);
  }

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
TEST(Station, DemoPageAgreesWithTheLogAndThePicturesAreWritten) {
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

  // A period may end between the page and the log's next line: the log is read on for a moment,
  // and the page must be that of its last period or the one before.
  program.ReadUntil(Clock::now() + std::chrono::milliseconds(500));
  const std::vector<LoggedPeriod> logged = LoggedPeriods(program.lines());
  const std::string page = *response;
  bool agrees = false;
  for (size_t k = logged.size(); k >= 3 && k + 1 >= logged.size() && !agrees; --k) {
    // In forever mode the page lists the scroll window but its newest entry: the periods before
    // the latest, last, after zeros; the current CPM is the latest period's, the average is the
    // listed entries' integer mean.
    const size_t listed = kScrollWidth - 1;
    std::vector<uint32_t> list(listed > k - 1 ? listed - (k - 1) : 0, 0);
    for (size_t i = k - 1 > listed ? k - 1 - listed : 0; i + 1 < k; ++i) {
      list.push_back(logged[i].counts);
    }
    uint32_t sum = 0;
    std::string list_text;
    for (size_t i = 0; i < list.size(); ++i) {
      if (i % 10 == 0) list_text += "<br>\n";
      list_text += StringPrintf("%4u, ", list[i]);
      sum += list[i];
    }
    const std::string expected = StringPrintf(
        "Current CPM=%u<br>\nAve=%u CPM <br>\nSampling forever.<br>\nSample time=1 secs<br>\n",
        logged[k - 1].cpm, sum / static_cast<uint32_t>(listed) * 60);
    agrees = page.find(expected) != std::string::npos &&
             page.find(list_text + "\n</html>") != std::string::npos;
  }
  EXPECT_TRUE(agrees) << page << program.all();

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
