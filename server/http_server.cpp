// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "core/text_format.h"
#include "server/request_answer.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Errors of accept() that concern one connection or a passing shortage of resources, not the
// listening socket: the server goes on accepting.
bool IsTransientAcceptError(int error) {
  switch (error) {
    case EAGAIN:
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:  // refused by a firewall rule
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

bool IsResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

StatusServer::StatusServer(CounterState& state, uint16_t port, ServerOptions options)
    : state_(state), port_(port), options_(std::move(options)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = UniqueFd(ends[0]);
    wake_write_ = UniqueFd(ends[1]);
  }
  thread_ = std::thread([this] { ServerThread(); });
}

StatusServer::~StatusServer() {
  {
    // The thread closes the pipe when it ends on its own.
    std::lock_guard lock(phase_mutex_);
    if (wake_write_.valid()) {
      const char stop = 1;
      // The pipe stays readable from then on, so every later wait of the thread sees it; a full
      // pipe (impossible with one byte) would already be readable.
      [[maybe_unused]] ssize_t written = ::write(wake_write_.get(), &stop, 1);
    }
  }
  if (thread_.joinable()) thread_.join();
}

uint16_t StatusServer::WaitListening(milliseconds timeout) {
  std::unique_lock lock(phase_mutex_);
  phase_changed_.wait_for(lock, timeout,
                          [this] { return listening_port_ != 0 || exit_code_.has_value(); });
  return listening_port_;
}

std::optional<int> StatusServer::WaitEnded(milliseconds timeout) {
  std::unique_lock lock(phase_mutex_);
  phase_changed_.wait_for(lock, timeout, [this] { return exit_code_.has_value(); });
  return exit_code_;
}

// The event loop of one server and its connections. Every connection goes through three phases
// at most: waiting for its one receive, sending a response that its reader did not take at once,
// and draining the rest of a request it did not read before it is closed. Each phase has the
// same time-out, so the connections in the time-out list are in the order of their deadlines:
// a connection that enters a phase goes to the list's end.
class StatusServer::Loop {
 public:
  Loop(StatusServer& server, UniqueFd listener, UniqueFd events)
      : server_(server),
        state_(server.state_),
        options_(server.options_),
        listener_(std::move(listener)),
        events_(std::move(events)) {}

  // Allocates the request buffer and the connection table; false when memory is short.
  bool Prepare();
  // The port the listener is bound to (`asked` when it cannot be told).
  uint16_t ListeningPort(uint16_t asked) const;
  // Serves until the program stops the server (kServeStopped) or accept fails for good.
  int Run();

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kWakeTag = UINT32_MAX;
  static constexpr uint32_t kListenerTag = UINT32_MAX - 1;

  enum class Phase : uint8_t { kFree, kReading, kSending, kDraining };

  struct Connection {
    UniqueFd fd;
    Phase phase = Phase::kFree;
    Clock::time_point deadline;
    uint32_t earlier = kNone;  // neighbours in the time-out list, or the next free slot
    uint32_t later = kNone;
    std::string unsent;  // what a slow reader has not taken yet; its capacity is kept
    size_t unsent_from = 0;
    // In the epoll set: only once the connection has to wait (most are served without).
    bool watched = false;
  };

  bool Watch(int fd, uint32_t tag, uint32_t events, int operation);
  // The connection waits for `events`; false (and the connection closed) when it cannot.
  bool WaitFor(uint32_t slot, uint32_t events);
  // Returns an exit code when accepting failed for good.
  std::optional<int> AcceptAll();
  void Enter(uint32_t slot, Phase phase);
  void Unlink(uint32_t slot);
  void Close(uint32_t slot);
  void Serve(uint32_t slot, uint32_t events);
  void Receive(uint32_t slot);
  void Send(uint32_t slot, std::string_view response);
  void SendRest(uint32_t slot);
  void Finish(uint32_t slot);
  void Drain(uint32_t slot);
  std::string_view TimeStampText();
  int WaitMs() const;

  StatusServer& server_;
  CounterState& state_;
  const ServerOptions& options_;
  UniqueFd listener_;
  UniqueFd events_;  // the epoll instance
  std::unique_ptr<char[]> request_;
  std::vector<Connection> connections_;
  uint32_t free_ = kNone;
  uint32_t earliest_ = kNone;
  uint32_t latest_ = kNone;
  size_t open_ = 0;
  Clock::time_point now_;
  // Out of descriptors or memory: accepting pauses until then.
  std::optional<Clock::time_point> accept_paused_until_;
  AnswerScratch scratch_;
  // The page's time stamp, formatted once a second.
  std::time_t stamp_second_ = -1;
  char stamp_[kTimeStampRoom] = {};
  size_t stamp_length_ = 0;
  std::string test_stamp_;
};

bool StatusServer::Loop::Prepare() {
  try {
    request_.reset(new char[options_.buffer_size]);
    scratch_.text.reserve(kServerBufferSize);
    connections_.resize(kMaxConnections);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t slot = 0; slot < connections_.size(); ++slot) {
    connections_[slot].later = slot + 1 < connections_.size() ? slot + 1 : kNone;
  }
  free_ = 0;
  return true;
}

uint16_t StatusServer::Loop::ListeningPort(uint16_t asked) const {
  sockaddr_in bound{};
  socklen_t bound_length = sizeof bound;
  if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0) {
    return asked;
  }
  return ntohs(bound.sin_port);
}

bool StatusServer::Loop::Watch(int fd, uint32_t tag, uint32_t events, int operation) {
  epoll_event event{};
  event.events = events;
  event.data.u32 = tag;
  return ::epoll_ctl(events_.get(), operation, fd, &event) == 0;
}

bool StatusServer::Loop::WaitFor(uint32_t slot, uint32_t events) {
  Connection& entry = connections_[slot];
  if (!Watch(entry.fd.get(), slot, events, entry.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD)) {
    Close(slot);  // no memory for the watch: the connection is dropped
    return false;
  }
  entry.watched = true;
  return true;
}

int StatusServer::Loop::WaitMs() const {
  std::optional<Clock::time_point> next;
  if (earliest_ != kNone) next = connections_[earliest_].deadline;
  if (accept_paused_until_ && (!next || *accept_paused_until_ < *next)) {
    next = accept_paused_until_;
  }
  if (!next) return -1;
  const auto left = std::chrono::ceil<milliseconds>(*next - Clock::now());
  return left.count() > 0 ? static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)) : 0;
}

int StatusServer::Loop::Run() {
  if (!Watch(server_.wake_read_.get(), kWakeTag, EPOLLIN, EPOLL_CTL_ADD) ||
      !Watch(listener_.get(), kListenerTag, EPOLLIN, EPOLL_CTL_ADD)) {
    return kServeStopped;  // as a wait that cannot be made: nothing could stop the server
  }
  epoll_event ready[64];
  for (;;) {
    const int count =
        ::epoll_wait(events_.get(), ready, static_cast<int>(std::size(ready)), WaitMs());
    if (count < 0) {
      if (errno == EINTR) continue;
      return kServeStopped;  // the wait itself failing leaves no way to wait: end the server
    }
    now_ = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.u32 == kWakeTag) return kServeStopped;
    }
    for (int i = 0; i < count; ++i) {
      const uint32_t tag = ready[i].data.u32;
      if (tag == kListenerTag) {
        if (std::optional<int> failed = AcceptAll()) return *failed;
      } else {
        Serve(tag, ready[i].events);
      }
    }
    now_ = Clock::now();
    // A connection whose phase outlived the time-out is closed unanswered (or cut off).
    while (earliest_ != kNone && connections_[earliest_].deadline <= now_) Close(earliest_);
    if (accept_paused_until_ && *accept_paused_until_ <= now_) {
      accept_paused_until_.reset();
      Watch(listener_.get(), kListenerTag, EPOLLIN, EPOLL_CTL_MOD);
    }
  }
}

std::optional<int> StatusServer::Loop::AcceptAll() {
  // A burst of connections is taken together, up to the size of one batch of events.
  for (int taken = 0; taken < 64; ++taken) {
    // A full table makes room: the connection nearest its time-out goes first.
    if (free_ == kNone) Close(earliest_);
    // The peer's address is not needed.
    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.valid()) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) return std::nullopt;
      if (!IsTransientAcceptError(error)) {
        PostLogLine(state_, "HTTPD: accept() error ");
        return kServeAcceptFailed;
      }
      // Out of descriptors or memory: the pending connection stays queued, so pause instead of
      // spinning on it, and try again; the connections already open are served meanwhile.
      if (IsResourceShortage(error)) {
        accept_paused_until_ = now_ + milliseconds(50);
        Watch(listener_.get(), kListenerTag, 0, EPOLL_CTL_MOD);
        return std::nullopt;
      }
      continue;
    }
    const uint32_t slot = free_;
    Connection& entry = connections_[slot];
    free_ = entry.later;
    entry.fd = std::move(connection);
    entry.watched = false;
    ++open_;
    Enter(slot, Phase::kReading);
    // The request has usually arrived with the connection: read it now, and watch the
    // connection only when it has not.
    Receive(slot);
  }
  return std::nullopt;
}

void StatusServer::Loop::Enter(uint32_t slot, Phase phase) {
  Connection& entry = connections_[slot];
  if (entry.phase != Phase::kFree) Unlink(slot);
  entry.phase = phase;
  // Read anew: building a large page may have taken a while since the loop last woke.
  entry.deadline = Clock::now() + options_.io_timeout;
  entry.earlier = latest_;
  entry.later = kNone;
  if (latest_ != kNone) {
    connections_[latest_].later = slot;
  } else {
    earliest_ = slot;
  }
  latest_ = slot;
}

void StatusServer::Loop::Unlink(uint32_t slot) {
  Connection& entry = connections_[slot];
  if (entry.earlier != kNone) {
    connections_[entry.earlier].later = entry.later;
  } else {
    earliest_ = entry.later;
  }
  if (entry.later != kNone) {
    connections_[entry.later].earlier = entry.earlier;
  } else {
    latest_ = entry.earlier;
  }
}

void StatusServer::Loop::Close(uint32_t slot) {
  Connection& entry = connections_[slot];
  if (entry.phase == Phase::kFree) return;
  Unlink(slot);
  entry.fd.Reset();  // also ends its watch: the descriptor is nowhere else
  entry.phase = Phase::kFree;
  entry.unsent_from = 0;
  // The rest of a large page is not kept for the next connection of the slot.
  if (entry.unsent.capacity() > size_t{64} * 1024) {
    std::string().swap(entry.unsent);
  } else {
    entry.unsent.clear();
  }
  entry.earlier = kNone;
  entry.later = free_;
  free_ = slot;
  --open_;
}

void StatusServer::Loop::Serve(uint32_t slot, uint32_t events) {
  if (slot >= connections_.size()) return;
  switch (connections_[slot].phase) {
    case Phase::kReading:
      Receive(slot);
      break;
    case Phase::kSending:
      // An error or hang-up is ready too: the send reports it.
      if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0) SendRest(slot);
      break;
    case Phase::kDraining:
      Drain(slot);
      break;
    case Phase::kFree:
      break;  // closed earlier in the same batch of events
  }
}

std::string_view StatusServer::Loop::TimeStampText() {
  if (options_.time_stamp) {
    test_stamp_ = options_.time_stamp();
    return test_stamp_;
  }
  const std::time_t second = std::time(nullptr);
  if (second != stamp_second_) {
    stamp_second_ = second;
    stamp_length_ = FormatTimeStamp(second, stamp_);
  }
  return {stamp_, stamp_length_};
}

void StatusServer::Loop::Receive(uint32_t slot) {
  Connection& entry = connections_[slot];
  ssize_t received;
  do {
    received = ::recv(entry.fd.get(), request_.get(), options_.buffer_size, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (!entry.watched) WaitFor(slot, EPOLLIN);  // not here yet
    return;
  }
  // A failed receive has no request to answer; a peer that closed at once sent none.
  if (received <= 0) {
    Close(slot);
    return;
  }
  const std::string_view request(request_.get(), static_cast<size_t>(received));
  const std::string_view response =
      AnswerRequest(request, state_, std::span<char>(request_.get(), options_.buffer_size),
                    scratch_, TimeStampText());
  if (response.empty()) {
    Finish(slot);
  } else {
    Send(slot, response);
  }
}

void StatusServer::Loop::Send(uint32_t slot, std::string_view response) {
  Connection& entry = connections_[slot];
  while (!response.empty()) {
    // MSG_NOSIGNAL: a peer gone away must not end the program with SIGPIPE.
    const ssize_t n = ::send(entry.fd.get(), response.data(), response.size(), MSG_NOSIGNAL);
    if (n > 0) {
      response.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The reader takes its time: the rest waits in the connection's own buffer, since the
      // server's buffers serve the next request.
      try {
        entry.unsent.assign(response);
      } catch (const std::bad_alloc&) {
        Close(slot);
        return;
      }
      entry.unsent_from = 0;
      Enter(slot, Phase::kSending);
      WaitFor(slot, EPOLLOUT);
      return;
    } else {
      Close(slot);  // the peer is gone
      return;
    }
  }
  Finish(slot);
}

void StatusServer::Loop::SendRest(uint32_t slot) {
  Connection& entry = connections_[slot];
  while (entry.unsent_from < entry.unsent.size()) {
    const ssize_t n = ::send(entry.fd.get(), entry.unsent.data() + entry.unsent_from,
                             entry.unsent.size() - entry.unsent_from, MSG_NOSIGNAL);
    if (n > 0) {
      entry.unsent_from += static_cast<size_t>(n);
      // A reader that takes nothing for the whole time-out loses the rest of the response.
      Enter(slot, Phase::kSending);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      Close(slot);
      return;
    }
  }
  Finish(slot);
}

void StatusServer::Loop::Finish(uint32_t slot) {
  // Closing with request bytes still unread makes the kernel reset the connection, and the
  // client may then lose the end of the response. So when the request was longer than the one
  // receive took, the response is ended with a FIN and the rest is read and dropped until the
  // client closes, for at most the time-out.
  Connection& entry = connections_[slot];
  int unread = 0;
  if (::ioctl(entry.fd.get(), FIONREAD, &unread) != 0 || unread <= 0) {
    Close(slot);
    return;
  }
  ::shutdown(entry.fd.get(), SHUT_WR);
  Enter(slot, Phase::kDraining);
  if (WaitFor(slot, EPOLLIN)) Drain(slot);
}

void StatusServer::Loop::Drain(uint32_t slot) {
  Connection& entry = connections_[slot];
  // A few buffers' worth at a time, so that one long request does not hold up the others.
  for (int round = 0; round < 4; ++round) {
    const ssize_t n = ::recv(entry.fd.get(), request_.get(), options_.buffer_size, 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Close(slot);  // the client closed, or is gone
    return;
  }
}

void StatusServer::ServerThread() {
  PostLogLine(state_, StringPrintf("Starting server on port %d...", static_cast<int>(port_)));
  const int code = ServeHttp();
  if (code != kServeStopped)
    PostLogLine(state_, StringPrintf("HTTPD failed to start, err=%d", code));
  {
    std::lock_guard lock(phase_mutex_);
    exit_code_ = code;
    // The wake-up pipe is of no more use: a server that failed releases it now, not when the
    // program ends.
    wake_read_.Reset();
    wake_write_.Reset();
  }
  phase_changed_.notify_all();
  if (options_.on_ended) options_.on_ended();
}

int StatusServer::ServeHttp() {
  // The socket library needs no start-up here, so exit code 1 cannot happen; without the wake-up
  // pipe the server could not be stopped, which is the nearest failure of that step.
  if (!wake_read_.valid()) {
    PostLogLine(state_, "HTTPD: WSAStartup failed.");
    return kServeStartupFailed;
  }
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  UniqueFd events(::epoll_create1(EPOLL_CLOEXEC));
  if (!listener.valid() || !events.valid()) {
    PostLogLine(state_, "HTTPD: socket() failed.");
    return kServeSocketFailed;
  }
  // Lets a restarted program bind at once while old connections sit in TIME_WAIT; a port that
  // a listening socket holds still refuses the bind.
  const int on = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    // Not fatal: only a quick restart on the same port would then fail at bind.
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port_);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    PostLogLine(state_, "HTTPD: bind() failed.");
    if (error == EACCES && port_ < 1024) {
      PostLogLine(state_,
                  "HTTPD: Ports below 1024 need privileges; choose a port of 1024 or above.");
    }
    return kServeBindFailed;
  }
  // Connections that arrive together wait in the kernel's queue until the loop takes them all.
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    PostLogLine(state_, "HTTPD: listen() failed.");
    return kServeListenFailed;
  }

  Loop loop(*this, std::move(listener), std::move(events));
  if (!loop.Prepare()) {
    PostLogLine(state_, "HTTPD: Out of memory for the request buffer.");
    return kServeNoBuffer;
  }
  const uint16_t port = loop.ListeningPort(port_);
  PostLogLine(state_, StringPrintf("HTTPD: Listening on port %d...", static_cast<int>(port)));
  state_.server_running = true;
  {
    std::lock_guard lock(phase_mutex_);
    listening_port_ = port;
  }
  phase_changed_.notify_all();
  return loop.Run();
}
