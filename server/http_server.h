// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/counter_state.h"
#include "server/status_page.h"
#include "server/unique_fd.h"

// The one request buffer of a server: one receive of at most this many bytes per request,
// and the room of the picture response.
inline constexpr size_t kServerBufferSize = 4 * 1024 * 1024;

// Connections served side by side; past this many, the one nearest its time-out is dropped for
// the newcomer, so that clients who hold sockets open cannot keep the page from others.
inline constexpr size_t kMaxConnections = 512;

// How ServeHttp ended.
enum ServeExit : int {
  kServeStopped = 0,  // the program stopped the server: nothing is logged
  kServeStartupFailed = 1,
  kServeSocketFailed = 2,
  kServeBindFailed = 3,
  kServeListenFailed = 4,
  kServeAcceptFailed = 5,
  kServeNoBuffer = 6,  // the request buffer could not be allocated
};

struct ServerOptions {
  // Longest wait for a request to arrive, and for a stalled reader to take more of a response.
  // Each connection has its own: a slow client holds up nobody else.
  std::chrono::milliseconds io_timeout{3000};
  // Size of the request buffer (tests shrink it to reach its end cheaply).
  size_t buffer_size = kServerBufferSize;
  // The "Current Time:" text of the page; null takes TimeStamp().
  std::function<std::string()> time_stamp;
  // Called on the server thread as its last step, when it ends for whatever reason (for the
  // owner to release the server); may be null.
  std::function<void()> on_ended;
};

// One status server: its own thread (ServerThread) serves every connection side by side on the
// port, every local IPv4 address, with non-blocking sockets in one event loop, until the object
// is destroyed. Log lines are posted to the owner
// thread with PostLogLine. Construct and destroy on the owner thread; `state` must outlive it.
class StatusServer {
 public:
  // `port` 0 takes a free port (tests); the program refuses it before it gets here.
  StatusServer(CounterState& state, uint16_t port, ServerOptions options = {});
  // Stops the server promptly (also in the middle of a connection) and joins its thread.
  ~StatusServer();
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Waits until the server listens or its thread has ended. Returns the port it listens on, or
  // 0 when it did not get that far within `timeout`.
  uint16_t WaitListening(std::chrono::milliseconds timeout);

  // Waits until the thread has ended; returns ServeHttp's exit code, or nothing on time-out.
  std::optional<int> WaitEnded(std::chrono::milliseconds timeout);

 private:
  class Loop;  // the event loop and its connections (http_server.cpp)

  void ServerThread();
  int ServeHttp();

  CounterState& state_;
  const uint16_t port_;
  const ServerOptions options_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;

  std::mutex phase_mutex_;
  std::condition_variable phase_changed_;
  uint16_t listening_port_ = 0;
  std::optional<int> exit_code_;

  std::thread thread_;  // last: it starts once everything above is built
};
