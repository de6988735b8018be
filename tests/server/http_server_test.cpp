// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/http_server.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/owner_thread.h"
#include "core/process.h"
#include "server/http_client.h"
#include "server/output_checks.h"
#include "server/status_json.h"
#include "server/status_metrics.h"
#include "server/status_page.h"
#include "server/status_server.h"
#include "support/fake_controls.h"

namespace {

using namespace std::chrono_literals;

// Fixed time stamp that Start hands the server through options.time_stamp and ExpectedPage puts in
// its snapshot, so the served page and the expected page can match byte for byte.
constexpr const char kNow[] = "Fri Dec 11 10:00:00 2026\n";

// Counts the entries of /proc/self/fd other than "." and "..", that is, the descriptors open in
// this process (server threads included), and returns 0 if the directory can't be opened. The
// directory stream's own descriptor is listed on every call, so two counts can still be compared.
size_t OpenDescriptors() {
  size_t count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

// Each test gets a fresh temporary directory as its working directory, so the picture file name
// resolves there, and a CounterState with three stored periods, queue_ as its owner and a fake
// window that collects log lines.
class ServerTest : public ::testing::Test {
 protected:
  // cwd_ can be built from dir_ only because dir_ is declared before it; members are built in
  // declaration order.
  ServerTest() : cwd_(dir_.path()) {
    window_.Attach(state_);
    state_.owner = &queue_;
    // Ten slots with counts 5, 7 and 12 in the first three; with iteration 3, the status JSON
    // reads back exactly [5, 7, 12].
    state_.history = CountHistory::Allocate(10);
    state_.history.Store(0, 5);
    state_.history.Store(1, 7);
    state_.history.Store(2, 12);
    state_.iteration = 3;
    state_.current_cpm = 720.4;
  }

  // Port 0 lets the system choose a free port, and WaitListening returns the port it chose, or 0
  // if the server isn't listening within 10 s. Any time stamp passed in the options is replaced by
  // kNow.
  uint16_t Start(ServerOptions options = {}) {
    options.time_stamp = [] { return std::string(kNow); };
    server_ = std::make_unique<StatusServer>(state_, 0, std::move(options));
    const uint16_t port = server_->WaitListening(10s);
    EXPECT_NE(port, 0);
    return port;
  }

  // Builds the expected page the way the server does: a snapshot of state_, the fixed time stamp,
  // then BuildStatusPage. Call it after any change to state_ that the request should see.
  std::string ExpectedPage() {
    StatusSnapshot snapshot;
    TakeStatusSnapshot(state_, snapshot);
    snapshot.time_stamp = kNow;
    std::string page;
    BuildStatusPage(page, snapshot);
    return page;
  }

  // Byte i is i * 7 mod 256, for example 0, 7, 14, ..., 252 and then 3 at i = 37, so a shift or
  // truncation shows up in the comparison. The file goes to state_.jpg_file_name, relative to the
  // temporary working directory.
  std::string WritePicture(size_t bytes) {
    std::string picture;
    for (size_t i = 0; i < bytes; ++i) picture += static_cast<char>(i * 7 % 256);
    std::ofstream(state_.jpg_file_name, std::ios::binary) << picture;
    return picture;
  }

  // Runs what the server queued on queue_ before reading the window's log, since the log lines are
  // read only after those tasks run.
  std::vector<std::string> Log() {
    queue_.RunPending();
    return window_.log.lines;
  }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  CounterState state_;
  TaskQueue queue_;
  FakeWindow window_;
  std::unique_ptr<StatusServer> server_;  // last: stopped before the state goes
};

TEST_F(ServerTest, AnswersByWhatTheRequestMentions) {
  const std::string picture = WritePicture(300);
  const uint16_t port = Start();
  const std::string page = ExpectedPage();
  const std::string image = std::string(kImageHeader) + picture;
  // expected is a reference, so each case names one of the strings built above; nothing is empty,
  // meaning the server closes without sending a byte.
  struct Case {
    const char* request;
    const std::string& expected;
  };
  const std::string nothing;
  // Any request whose text names the picture gets the picture, even in a Referer header or a POST.
  // Other GETs get the page, including the lower-case "get"; the mixed-case "Get" and a POST that
  // doesn't name the picture get nothing.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", page},
      {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", page},
      {"GET /any/other/path?x=1 HTTP/1.0\r\n\r\n", page},
      {"get / http/1.0\r\n\r\n", page},
      {"GET /blipcount.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", image},
      {"GET /elsewhere HTTP/1.1\r\nReferer: http://127.0.0.1/blipcount.jpg\r\n\r\n", image},
      {"POST /blipcount.jpg HTTP/1.0\r\n\r\n", image},
      {"Get / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", nothing},
      {"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::optional<std::string> response = Exchange(port, c.request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, c.expected);
  }
  // The server has set server_running in the shared state while it serves.
  EXPECT_TRUE(state_.server_running);
}

TEST_F(ServerTest, PictureOf1000BytesIsSentAsStored) {
  const std::string picture = WritePicture(1000);
  const uint16_t port = Start();
  const std::optional<std::string> response = Exchange(port, "GET /blipcount.jpg HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(response.has_value());
  // 1045 bytes are the 45-byte image header followed by the 1000 picture bytes.
  ASSERT_EQ(response->size(), 1045u);
  EXPECT_EQ(response->substr(0, 45), kImageHeader);
  EXPECT_EQ(response->substr(45), picture);
}

TEST_F(ServerTest, NoPictureFileClosesWithoutBytes) {
  const uint16_t port = Start();
  // With no picture file, the reply is empty, and the next line shows the server still answers
  // afterwards.
  EXPECT_EQ(Exchange(port, "GET /blipcount.jpg HTTP/1.0\r\n\r\n"), std::string());
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
}

TEST_F(ServerTest, PeerThatClosesWithoutSendingGetsNothingAndServingGoesOn) {
  const uint16_t port = Start();
  {
    UniqueFd quiet = ConnectLocal(port);
    ASSERT_TRUE(quiet.valid());
    ::shutdown(quiet.get(), SHUT_WR);
    EXPECT_EQ(ReadToClose(quiet.get()), std::string());
  }
  { UniqueFd gone = ConnectLocal(port); }
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
}

TEST_F(ServerTest, LogLinesAndASecondServerOnATakenPort) {
  const uint16_t port = Start();
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"Starting server on port 0...",
                                      "HTTPD: Listening on port " + std::to_string(port) + "..."}));
  // Cleared so that the second server's lines are compared on their own.
  window_.log.Clear();

  StatusServer second(state_, port);
  // The second server can't bind the port the first one holds, so its thread ends with code 3, and
  // WaitListening(0ms) returns 0 without waiting.
  EXPECT_EQ(second.WaitEnded(10s), std::optional<int>(3));
  EXPECT_EQ(second.WaitListening(0ms), 0);
  const std::string p = std::to_string(port);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"Starting server on port " + p + "...",
                                      "HTTPD: bind() failed.", "HTTPD failed to start, err=3"}));
  // The first one keeps serving.
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
  // nullopt from a zero wait means the first server's thread is still running.
  EXPECT_EQ(server_->WaitEnded(0ms), std::nullopt);
}

TEST_F(ServerTest, StoppingLogsNothingMoreAndDoesNotWaitForAQuietClient) {
  ServerOptions options;
  // A 60 s receive time-out, so that a stop that waited for the quiet client would blow the 30 s
  // bound below.
  options.io_timeout = 60s;
  const uint16_t port = Start(options);
  UniqueFd quiet = ConnectLocal(port);
  ASSERT_TRUE(quiet.valid());
  std::this_thread::sleep_for(100ms);  // let the server take it and wait for its request
  const auto before = std::chrono::steady_clock::now();
  // Destroying the server stops it; the stop must return without waiting out the quiet connection.
  server_.reset();
  // Far less than the receive time-out: the stop wakes the waiting connection.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
  // The quiet client sees its connection closed with no bytes.
  EXPECT_EQ(ReadToClose(quiet.get()), std::string());
  EXPECT_EQ(Log().size(), 2u);  // "Starting ...", "Listening ..." and no failure line
}

TEST(StartStatusServer, RefusesAPortOutside1To65535) {
  // Port 0 is refused here, although the fixture's StatusServer constructor takes 0 to mean a port
  // the system chooses.
  for (uint32_t port : {0u, 65536u, 70000u}) {
    CounterState state;
    FakeWindow window;
    window.Attach(state);
    EXPECT_EQ(StartStatusServer(state, port), nullptr);
    EXPECT_EQ(window.log.lines,
              std::vector<std::string>{"HTTPD: Port " + std::to_string(port) +
                                       " is not in 1 to 65535; the server was not started."});
    // A refused port leaves server_running unset and no server object.
    EXPECT_FALSE(state.server_running);
  }
}

TEST(StartStatusServer, ServesOnTheGivenPort) {
  // A port that was free a moment ago.
  uint16_t port = 0;
  {
    // Binding port 0 on loopback makes the system choose a free port, which getsockname then
    // reports; the probe closes at the end of the block so that the server can bind the same port.
    // Another process could take it in between.
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  CounterState state;
  std::unique_ptr<StatusServer> server = StartStatusServer(state, port);
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(server->WaitListening(10s), port);
  const std::optional<std::string> page = Exchange(port, "GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(page.has_value());
  // rfind(prefix, 0) == 0 means the response starts with the page header.
  EXPECT_EQ(page->rfind(kPageHeader, 0), 0u);
  EXPECT_TRUE(state.server_running);
}

TEST_F(ServerTest, QuietClientHoldsOthersOnlyUntilItsTimeOut) {
  ServerOptions options;
  options.io_timeout = 500ms;
  const uint16_t port = Start(options);
  UniqueFd quiet = ConnectLocal(port);
  ASSERT_TRUE(quiet.valid());
  // Gives the server time to take the quiet connection before the GET arrives.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
  // After its 500 ms time-out, the quiet connection is closed without an answer.
  EXPECT_EQ(ReadToClose(quiet.get()), std::string());  // closed, unanswered
}

TEST_F(ServerTest, ReaderThatTakesNothingIsDroppedAfterItsTimeOut) {
  // A page far larger than the socket buffers, and a client that never reads it.
  state_.history = CountHistory::Allocate(999999);
  state_.iteration = 999999;
  ServerOptions options;
  options.io_timeout = 500ms;
  const uint16_t port = Start(options);
  UniqueFd stuck = ConnectLocal(port);
  ASSERT_TRUE(SendText(stuck.get(), "GET / HTTP/1.0\r\n\r\n"));
  const std::optional<std::string> page = Exchange(port, "GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(page.has_value());
  // Only the size is compared, which is enough to show that the whole page arrived.
  EXPECT_EQ(page->size(), ExpectedPage().size());
}

TEST_F(ServerTest, RequestLongerThanTheBufferStillGetsThePage) {
  const uint16_t port = Start();
  UniqueFd client = ConnectLocal(port);
  ASSERT_TRUE(client.valid());
  // A 5 MiB header is far larger than any one receive, so the server answers before the request
  // has all arrived.
  const std::string request =
      "GET / HTTP/1.0\r\nX-Padding: " + std::string(5 * 1024 * 1024, 'a') + "\r\n\r\n";
  // Sending runs on its own thread so the reply can be read while the send is still going on; on
  // one thread, each side could wait for the other.
  std::thread sender([&] { SendText(client.get(), request); });
  const std::optional<std::string> response = ReadToClose(client.get());
  sender.join();
  client.Reset();  // the server drops the rest of the request until the client closes
  EXPECT_EQ(response, ExpectedPage());
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
}

TEST_F(ServerTest, OnlyTheBytesOfTheOneReceiveAreClassified) {
  ServerOptions options;
  // "12345GET" is exactly 8 bytes, while 8 bytes of the second request are "123456GE"; only the
  // first of the two requests gets the page.
  options.buffer_size = 8;  // the request text ends at the buffer's last byte
  const uint16_t port = Start(options);
  EXPECT_EQ(Exchange(port, "12345GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
  EXPECT_EQ(Exchange(port, "123456GET / HTTP/1.0\r\n\r\n"), std::string());
}

TEST_F(ServerTest, ConnectionResetBeforeItIsAccepted) {
  ServerOptions options;
  options.io_timeout = 300ms;
  const uint16_t port = Start(options);
  UniqueFd quiet = ConnectLocal(port);  // keeps the server busy while the next one resets
  std::this_thread::sleep_for(50ms);
  {
    UniqueFd reset = ConnectLocal(port);
    ASSERT_TRUE(reset.valid());
    // SO_LINGER on with a zero time makes close send a reset instead of a normal close, so the
    // connection is reset while it waits behind the quiet one.
    const linger abort_on_close{1, 0};
    ::setsockopt(reset.get(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  }
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), ExpectedPage());
  // The reset must not end the server's thread.
  EXPECT_EQ(server_->WaitEnded(0ms), std::nullopt);
}

TEST_F(ServerTest, SurvivesRunningOutOfDescriptors) {
  const uint16_t port = Start();
  UniqueFd client = ConnectLocal(port);
  ASSERT_TRUE(client.valid());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // No descriptor above the client's can be opened: the server's accept fails with EMFILE.
  rlimit tight = saved;
  // With the client on descriptor 7, for example, the soft limit becomes 8, so only descriptors 0
  // to 7 can be open.
  tight.rlim_cur = static_cast<rlim_t>(client.get()) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  ASSERT_TRUE(SendText(client.get(), "GET / HTTP/1.0\r\n\r\n"));
  // Gives the server time to meet the failing accept while the tight limit holds.
  std::this_thread::sleep_for(300ms);
  // The limit is restored before reading, so the server can accept again and the rest of the test
  // can open descriptors.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(ReadToClose(client.get()), ExpectedPage());
  EXPECT_EQ(server_->WaitEnded(0ms), std::nullopt);
}

TEST_F(ServerTest, TenThousandRequestsWithoutFailureOrLeak) {
  const uint16_t port = Start();
  const std::string page = ExpectedPage();
  ASSERT_EQ(Exchange(port, "GET / HTTP/1.0\r\n\r\n"), page);  // the server's buffers are made
  // Counted after the first exchange, so that descriptors the server opens once aren't taken for a
  // leak.
  const size_t descriptors = OpenDescriptors();
  int failures = 0;
  for (int i = 0; i < 10000; ++i) {
    if (Exchange(port, "GET / HTTP/1.0\r\nConnection: close\r\n\r\n") != page) ++failures;
  }
  EXPECT_EQ(failures, 0);
  // The same count after 10000 exchanges shows that each connection's descriptors were closed on
  // both the client and the server side, since both run in this process.
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ServerTest, MetricsAndStatusJsonOverTheWire) {
  WritePicture(100);
  state_.pulses_total = 24;
  state_.periods_total = 3;
  const uint16_t port = Start();
  const std::optional<std::string> metrics = Exchange(port, "GET /metrics HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(metrics.has_value());
  EXPECT_EQ(metrics->rfind(kMetricsHeader, 0), 0u);
  // pulses_total 24 appears as its sample line in the exposition.
  EXPECT_NE(metrics->find("\nblipcount_pulses_total 24\n"), std::string::npos);
  // Empty findings mean promtool exited 0 and reported nothing.
  EXPECT_EQ(PromtoolFindings(ResponseBody(*metrics)), "");
  const std::optional<std::string> json = Exchange(port, "GET /status.json HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->rfind(kJsonHeader, 0), 0u);
  // print puts a newline after the time, and the expected text has only that one, so the JSON time
  // is kNow without its trailing newline.
  EXPECT_EQ(PythonJson(ResponseBody(*json), "d['history'], d['periods_total'], d['time']"),
            "[5, 7, 12] 3 Fri Dec 11 10:00:00 2026\n");
}

// The request is a text: what follows its first zero byte is not part of it.
TEST_F(ServerTest, RequestEndsAtItsFirstZeroByte) {
  WritePicture(100);
  const uint16_t port = Start();
  // The lengths are given because each literal holds a zero byte, where the constructor from a
  // bare pointer would stop. With the zero first, neither the page nor the picture is sent.
  EXPECT_EQ(Exchange(port, std::string("\0GET / HTTP/1.0\r\n\r\n", 19)), std::string());
  EXPECT_EQ(Exchange(port, std::string("\0GET /blipcount.jpg HTTP/1.0\r\n\r\n", 32)),
            std::string());
  // A zero after the request line leaves "GET /" in front of it, so the page is sent.
  EXPECT_EQ(Exchange(port, std::string("GET / HTTP/1.0\r\n\0\r\n", 19)), ExpectedPage());
}

// Start Server on a taken port, again and again: each failed server lets go of what it held
// once its thread has ended, not when the program ends.
TEST_F(ServerTest, AServerThatFailedAtBindHoldsNoDescriptors) {
  const uint16_t port = Start();
  const size_t descriptors = OpenDescriptors();
  // Each failed server is checked once its thread has ended but while the object still exists, so
  // what it held must be released by the thread, not by its destructor.
  for (int i = 0; i < 3; ++i) {
    StatusServer failed(state_, port);
    ASSERT_EQ(failed.WaitEnded(10s), std::optional<int>(kServeBindFailed));
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

// The default web port for a user without privileges: the bind lines, and one that says why.
TEST(StatusServerPrivileges, APortBelow1024RefusedSaysWhy) {
  constexpr uint16_t kPort = 700;
  uint32_t unprivileged_start = 1024;
  // The lowest port that a user without privileges may bind; 1024 stays if the file can't be read.
  std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> unprivileged_start;
  if (unprivileged_start <= kPort) GTEST_SKIP() << "this system lets every user bind port 700";
  int lines[2];
  ASSERT_EQ(::pipe(lines), 0);
  // Privileges are dropped in a forked child, so the test process keeps its own; the child reports
  // its results through the pipe.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As a user without privileges (root drops them here), the way the desktop user runs it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    CounterState state;
    FakeWindow window;
    window.Attach(state);
    int code = -1;
    {
      StatusServer server(state, kPort);
      // -1 if the server hasn't ended within 10 s.
      code = server.WaitEnded(10s).value_or(-1);
    }
    // The report is the exit code on the first line, then each log line.
    std::string text = std::to_string(code) + "\n";
    for (const std::string& line : window.log.lines) text += line + "\n";
    [[maybe_unused]] ssize_t written = ::write(lines[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(lines[1]);
  std::string text;
  char chunk[512];
  for (ssize_t n; (n = ::read(lines[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(lines[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 0 means the child got through to the end and wrote its report.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text,
            "3\n"
            "Starting server on port 700...\n"
            "HTTPD: bind() failed.\n"
            "HTTPD: Ports below 1024 need privileges; choose a port of 1024 or above.\n"
            "HTTPD failed to start, err=3\n");
}

// Many clients that hold a connection open and send nothing, or one byte a second, as a
// slow-request attack does: a normal GET is still answered at once. Served one connection at a
// time, every one of them would be waited out first (a 3 s time-out each).
TEST_F(ServerTest, SlowClientsDoNotHoldUpAGet) {
  const uint16_t port = Start();
  constexpr int kSlowClients = 200;
  std::vector<UniqueFd> slow;
  for (int i = 0; i < kSlowClients; ++i) {
    // Connected without waiting: a server that takes one at a time leaves most of them queued.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_TRUE(fd.valid());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected =
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is looked at only when connect didn't return 0.
    ASSERT_TRUE(connected == 0 || errno == EINPROGRESS);
    slow.push_back(std::move(fd));
  }
  // Every other client sends one byte of a request a second.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string_view request = "GET / HTTP/1.0\r\n\r\n";
    // byte runs through the 18 bytes of the request and wraps to 0, so the odd-numbered clients
    // each send one more byte in turn.
    for (size_t byte = 0; !stop; byte = (byte + 1) % request.size()) {
      for (size_t i = 1; i < slow.size(); i += 2) {
        [[maybe_unused]] ssize_t sent =
            ::send(slow[i].get(), request.data() + byte, 1, MSG_NOSIGNAL);
      }
      // Ten 100 ms ticks make the second between bytes, and checking stop on each tick lets join
      // return within about 100 ms.
      for (int tick = 0; tick < 10 && !stop; ++tick) std::this_thread::sleep_for(100ms);
    }
  });
  // Gives the server time to see the slow connections before the timed GETs start.
  std::this_thread::sleep_for(300ms);

  const std::string page = ExpectedPage();
  std::vector<double> took_ms;
  for (int i = 0; i < 5; ++i) {
    const auto before = std::chrono::steady_clock::now();
    UniqueFd client = ConnectLocal(port, 5);
    // nullopt when the connection or the send fails, which the EXPECT_EQ below reports as a
    // mismatch.
    const std::optional<std::string> response =
        client.valid() && SendText(client.get(), "GET / HTTP/1.0\r\n\r\n")
            ? ReadToClose(client.get())
            : std::nullopt;
    took_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
            .count());
    EXPECT_EQ(response, page);
    std::this_thread::sleep_for(50ms);
  }
  stop = true;
  trickle.join();
  // 50 ms is the aim on an idle machine; a loaded one (or a sanitizer) may take a few times
  // that, while one connection at a time takes seconds.
  for (double ms : took_ms) EXPECT_LT(ms, 500.0);
  // After sorting, took_ms[2] is the median of the five timings.
  std::sort(took_ms.begin(), took_ms.end());
  std::printf("GET with %d slow clients connected: median %.2f ms, slowest %.2f ms\n", kSlowClients,
              took_ms[2], took_ms.back());
}

// Run under the tsan preset: pages are built while the owner thread stores periods and
// replaces the history, as Start does.
TEST_F(ServerTest, PagesWhileTheOwnerStoresPeriods) {
  // ProcessSample gets a zeroed sample block, one sample rate in size, to work on.
  state_.sample_buffer = ZeroedBlock::Allocate(state_.samplerate);
  const uint16_t port = Start();
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread client([&] {
    for (int i = 0; i < 400; ++i) {
      const std::optional<std::string> page = Exchange(port, "GET / HTTP/1.0\r\n\r\n");
      // A response counts as bad if it is missing, doesn't start with the page header, or doesn't
      // end with the closing tag, which is how a page built from half-changed state would show.
      if (!page || page->rfind(kPageHeader, 0) != 0 || !page->ends_with("\n</html>\n")) ++bad;
    }
    done = true;
  });
  uint32_t runs = 0;
  while (!done) {
    // runs starts at 0, so the first pass already replaces the history; the lock on shared_mutex
    // keeps a page from being built while the history is being replaced.
    if (runs++ % 50 == 0) {
      std::lock_guard lock(state_.shared_mutex);
      state_.history = CountHistory::Allocate(100);
      state_.iteration = 0;
      state_.repeat = 100;
    }
    ProcessSample(state_);
    // The test thread acts as the owner: it runs what was queued on queue_, as the owner thread
    // does.
    queue_.RunPending();
  }
  client.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GT(runs, 0u);
}

}  // namespace
