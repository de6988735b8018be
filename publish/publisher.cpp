// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "publish/publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "core/text_format.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQos = 1;
// The longest the client sleeps: libmosquitto's keep-alive is looked after at least this often.
constexpr std::chrono::milliseconds kLongestSleep{1000};
// How much longer than the goodbye the end waits for the client thread before letting it go.
constexpr std::chrono::milliseconds kEndMargin{300};

struct MosquittoDeleter {
  void operator()(mosquitto* mosq) const { mosquitto_destroy(mosq); }
};
using MosquittoHandle = std::unique_ptr<mosquitto, MosquittoDeleter>;

// A libmosquitto result as the log says it; `error_number` is errno as the call left it.
std::string ResultText(int result, int error_number) {
  if (result == MOSQ_ERR_ERRNO) return std::strerror(error_number);
  // This libmosquitto has no text of its own for it ("Unknown error.").
  if (result == MOSQ_ERR_KEEPALIVE) return "the broker stopped answering";
  return mosquitto_strerror(result);
}

void InitialiseLibrary() {
  static std::once_flag once;
  // Never cleaned up: other parts of the program (and tests) may use the library until the end.
  std::call_once(once, [] { mosquitto_lib_init(); });
}

void Wake(int fd) {
  const uint64_t one = 1;
  // Only a counter at its limit refuses the write, and a counter that is set wakes the client
  // just the same.
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

}  // namespace

struct Publisher::Shared {
  Shared(PublisherOptions publisher_options, LogFunction log_function)
      : options(std::move(publisher_options)),
        log(std::move(log_function)),
        wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Shared() {
    if (wake_fd >= 0) close(wake_fd);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  const PublisherOptions options;
  const LogFunction log;
  const int wake_fd;  // an eventfd: a period came, or the end

  std::mutex mutex;
  std::condition_variable ended_changed;
  std::optional<PeriodReport> latest;  // the newest period the client has not taken yet
  bool stopping = false;
  bool ended = false;  // the client thread is done with everything but this record
  Status status = Status::kConnecting;
  Progress progress;
};

// The client thread's own: the connection of the current try, the states on their way, and what
// the log last said. libmosquitto's callbacks come back here, on the same thread, from inside
// the loop calls.
class Publisher::Client {
 public:
  explicit Client(std::shared_ptr<Shared> shared)
      : shared_(std::move(shared)),
        options_(shared_->options),
        where_(StringPrintf("%s:%u", options_.host.c_str(), options_.port)),
        state_topic_(options_.topics.state()),
        availability_topic_(options_.topics.availability()),
        discovery_(BuildDiscoveryMessages(options_.topics, options_.version)),
        // The same at every start, so that a restarted station takes over its old session
        // at the broker (whose will then cannot come after the new `online`).
        client_id_(options_.topics.node.starts_with("blipcount")
                       ? options_.topics.node
                       : "blipcount-" + options_.topics.node),
        retry_delay_(options_.retry_min) {}

  void Run();

 private:
  enum class Link { kIdle, kConnecting, kConnected };

  // Takes the newest period from the owner's slot; false at the end.
  bool TakeFromOwner();
  void TryConnect();
  void Fail(Status status, const std::string& reason);
  void PublishPending();
  int Publish(const std::string& topic, const std::string& payload, int* mid);
  // One wait for the socket or a wake-up, then libmosquitto's reads and writes.
  void Serve(Clock::time_point until);
  // Once connected: discovery, `online` and the log line.
  void Announce();
  void SayGoodbye();
  void SetStatus(Status status, const std::string& line);

  static void OnConnect(mosquitto*, void* self, int result);
  static void OnDisconnect(mosquitto*, void* self, int result);
  static void OnPublish(mosquitto*, void* self, int mid);

  const std::shared_ptr<Shared> shared_;
  const PublisherOptions& options_;
  const std::string where_;
  const std::string state_topic_;
  const std::string availability_topic_;
  const std::vector<MqttMessage> discovery_;
  const std::string client_id_;

  MosquittoHandle mosq_;  // one per try, so that nothing of a failed connection is sent again
  // A failed try's handle, destroyed outside libmosquitto's calls (a callback may fail the try).
  MosquittoHandle retired_;
  Link link_ = Link::kIdle;
  Clock::time_point next_try_ = Clock::now();
  Clock::time_point answer_deadline_;
  std::chrono::milliseconds retry_delay_;
  Status told_ = Status::kConnecting;  // the state the log last reported
  // The newest state not yet delivered, and the one on its way (published, not yet
  // acknowledged): one at most is in flight, so a slow broker never makes a queue.
  std::optional<std::string> pending_;
  std::optional<std::string> in_flight_;
  int in_flight_mid_ = 0;
  // The refusal that the login's answer carried; the read it came with fails after it.
  std::optional<int> refused_;
  std::optional<int> goodbye_mid_;  // `offline` on its way at the end
  bool goodbye_delivered_ = false;
  // Connected, and not yet announced. libmosquitto's callbacks only note what happened; the
  // publishing is done outside them, where none of the library's locks is held.
  bool announce_ = false;
};

void Publisher::Client::SetStatus(Status status, const std::string& line) {
  std::lock_guard lock(shared_->mutex);
  shared_->status = status;
  if (told_ == status) return;
  told_ = status;
  // Under the lock: once the owner has ended the publisher, its log hears nothing more.
  if (shared_->log && !shared_->stopping) shared_->log(line);
}

bool Publisher::Client::TakeFromOwner() {
  uint64_t count = 0;
  // Only clears the counter; a failed read means it was clear already.
  [[maybe_unused]] const ssize_t read_bytes = read(shared_->wake_fd, &count, sizeof count);
  std::optional<PeriodReport> latest;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return false;
    latest.swap(shared_->latest);
  }
  // Formatted here, off the owner thread.
  if (latest) pending_ = BuildStateMessage(*latest);
  return true;
}

void Publisher::Client::TryConnect() {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->progress.connect_tries;
  }
  mosq_.reset(mosquitto_new(client_id_.c_str(), true, this));
  if (!mosq_) {
    const int error_number = errno;
    link_ = Link::kConnecting;  // so that Fail schedules the next try
    Fail(Status::kDown, ResultText(MOSQ_ERR_ERRNO, error_number));
    return;
  }
  mosquitto* mosq = mosq_.get();
  mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  if (!options_.user.empty()) {
    mosquitto_username_pw_set(mosq, options_.user.c_str(), options_.password.c_str());
  }
  mosquitto_will_set(mosq, availability_topic_.c_str(), static_cast<int>(strlen(kOfflinePayload)),
                     kOfflinePayload, kQos, true);
  mosquitto_connect_callback_set(mosq, &Client::OnConnect);
  mosquitto_disconnect_callback_set(mosq, &Client::OnDisconnect);
  mosquitto_publish_callback_set(mosq, &Client::OnPublish);
  link_ = Link::kConnecting;
  if (options_.before_connect) options_.before_connect();
  answer_deadline_ = Clock::now() + options_.answer_timeout;
  // Non-blocking: the connection and the login complete in Serve. Only a host name's look-up
  // waits here, on this thread.
  const int result = mosquitto_connect_async(mosq, options_.host.c_str(), options_.port,
                                             options_.keepalive_seconds);
  const int error_number = errno;
  if (result != MOSQ_ERR_SUCCESS) Fail(Status::kDown, ResultText(result, error_number));
}

void Publisher::Client::Fail(Status status, const std::string& reason) {
  if (link_ == Link::kIdle) return;  // told already (a callback and a loop call both report it)
  const bool was_connected = link_ == Link::kConnected;
  link_ = Link::kIdle;
  announce_ = false;
  retired_ = std::move(mosq_);
  if (in_flight_ && !pending_) pending_ = std::move(in_flight_);
  in_flight_.reset();
  refused_.reset();
  next_try_ = Clock::now() + retry_delay_;
  retry_delay_ = std::min(retry_delay_ * 2, options_.retry_max);
  const char* where = where_.c_str();
  if (status == Status::kRefused) {
    SetStatus(status, StringPrintf("MQTT: the broker at %s refused the login (%s); counting goes "
                                   "on, and the login is tried again now and then.",
                                   where, reason.c_str()));
  } else if (was_connected) {
    SetStatus(status, StringPrintf("MQTT: the connection to the broker at %s was lost (%s); "
                                   "counting goes on, and the latest state is published when "
                                   "the broker is back.",
                                   where, reason.c_str()));
  } else {
    SetStatus(status, StringPrintf("MQTT: cannot reach the broker at %s (%s); counting goes on, "
                                   "and the latest state is published when the broker is back.",
                                   where, reason.c_str()));
  }
}

int Publisher::Client::Publish(const std::string& topic, const std::string& payload, int* mid) {
  return mosquitto_publish(mosq_.get(), mid, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), kQos, true);
}

void Publisher::Client::PublishPending() {
  if (link_ != Link::kConnected || !pending_ || in_flight_) return;
  int mid = 0;
  if (Publish(state_topic_, *pending_, &mid) != MOSQ_ERR_SUCCESS) return;  // tried again later
  in_flight_ = std::move(pending_);
  pending_.reset();
  in_flight_mid_ = mid;
}

void Publisher::Client::OnConnect(mosquitto*, void* self, int result) {
  Client& client = *static_cast<Client*>(self);
  if (result != 0) {
    client.refused_ = result;
    return;
  }
  client.link_ = Link::kConnected;
  client.announce_ = true;
  client.retry_delay_ = client.options_.retry_min;
}

void Publisher::Client::Announce() {
  announce_ = false;
  // Discovery first, so that Home Assistant has the entities when they become available.
  for (const MqttMessage& message : discovery_) Publish(message.topic, message.payload, nullptr);
  Publish(availability_topic_, kOnlinePayload, nullptr);
  SetStatus(Status::kConnected,
            StringPrintf("MQTT: connected to the broker at %s; the state goes to \"%s\".",
                         where_.c_str(), state_topic_.c_str()));
}

void Publisher::Client::OnDisconnect(mosquitto*, void* self, int result) {
  Client& client = *static_cast<Client*>(self);
  if (client.refused_) return;  // the loop call reports the refusal
  if (client.goodbye_mid_) return;
  const int error_number = errno;
  client.Fail(Status::kDown, ResultText(result, error_number));
}

void Publisher::Client::OnPublish(mosquitto*, void* self, int mid) {
  Client& client = *static_cast<Client*>(self);
  if (client.goodbye_mid_ && *client.goodbye_mid_ == mid) client.goodbye_delivered_ = true;
  if (!client.in_flight_ || mid != client.in_flight_mid_) return;
  client.in_flight_.reset();
  std::lock_guard lock(client.shared_->mutex);
  ++client.shared_->progress.states_delivered;
}

void Publisher::Client::Serve(Clock::time_point until) {
  pollfd fds[2] = {{shared_->wake_fd, POLLIN, 0}, {-1, 0, 0}};
  mosquitto* mosq = mosq_.get();
  if (link_ != Link::kIdle) {
    fds[1].fd = mosquitto_socket(mosq);
    fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0));
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  const int timeout =
      static_cast<int>(std::clamp(wait, std::chrono::milliseconds(0), kLongestSleep).count());
  if (poll(fds, 2, timeout) < 0 && errno != EINTR) return;
  if (link_ == Link::kIdle) return;
  const auto check = [&](int result) {
    if (link_ == Link::kIdle) return false;  // a callback ended the try
    if (result == MOSQ_ERR_SUCCESS) return true;
    const int error_number = errno;
    if (refused_) {
      Fail(Status::kRefused, mosquitto_connack_string(*refused_));
    } else {
      Fail(Status::kDown, ResultText(result, error_number));
    }
    return false;
  };
  if ((fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0 &&
      !check(mosquitto_loop_read(mosq, 1))) {
    return;
  }
  if ((fds[1].revents & POLLOUT) != 0 && !check(mosquitto_loop_write(mosq, 1))) return;
  if (link_ == Link::kConnecting && Clock::now() >= answer_deadline_) {
    Fail(Status::kDown, "no answer to the login");
    return;
  }
  check(mosquitto_loop_misc(mosq));
}

void Publisher::Client::SayGoodbye() {
  if (link_ != Link::kConnected) return;
  int mid = 0;
  if (Publish(availability_topic_, kOfflinePayload, &mid) != MOSQ_ERR_SUCCESS) return;
  goodbye_mid_ = mid;
  const Clock::time_point deadline = Clock::now() + options_.goodbye_timeout;
  mosquitto* mosq = mosq_.get();
  while (!goodbye_delivered_ && Clock::now() < deadline) {
    pollfd socket{mosquitto_socket(mosq), POLLIN, 0};
    if (mosquitto_want_write(mosq)) socket.events |= POLLOUT;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (poll(&socket, 1, static_cast<int>(std::max<int64_t>(wait.count(), 0))) < 0 &&
        errno != EINTR) {
      break;
    }
    if ((socket.revents & (POLLIN | POLLERR | POLLHUP)) != 0 &&
        mosquitto_loop_read(mosq, 1) != MOSQ_ERR_SUCCESS) {
      break;
    }
    if ((socket.revents & POLLOUT) != 0 && mosquitto_loop_write(mosq, 1) != MOSQ_ERR_SUCCESS) break;
  }
  // A clean end: the broker does not send the last will.
  mosquitto_disconnect(mosq);
}

void Publisher::Client::Run() {
  while (TakeFromOwner()) {
    retired_.reset();
    if (link_ == Link::kIdle && Clock::now() >= next_try_) TryConnect();
    if (announce_ && link_ == Link::kConnected) Announce();
    PublishPending();
    Clock::time_point until = Clock::now() + kLongestSleep;
    if (link_ == Link::kIdle) until = std::min(until, next_try_);
    if (link_ == Link::kConnecting) until = std::min(until, answer_deadline_);
    Serve(until);
  }
  SayGoodbye();
  retired_.reset();
  mosq_.reset();
}

Publisher::Publisher(PublisherOptions options, LogFunction log)
    : shared_(std::make_shared<Shared>(std::move(options), std::move(log))) {
  InitialiseLibrary();
  thread_ = std::thread([shared = shared_] {
    Client(shared).Run();
    {
      std::lock_guard lock(shared->mutex);
      shared->ended = true;
    }
    shared->ended_changed.notify_all();
  });
}

Publisher::~Publisher() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  Wake(shared_->wake_fd);
  bool ended = false;
  {
    std::unique_lock lock(shared_->mutex);
    ended = shared_->ended_changed.wait_for(lock, shared_->options.goodbye_timeout + kEndMargin,
                                            [&] { return shared_->ended; });
  }
  if (ended) {
    thread_.join();
  } else {
    // Held up in a try (a host name's look-up that does not come back): the program's end does
    // not wait for it. The thread sees the end when the try returns, logs nothing more, and
    // frees the shared record as it ends.
    thread_.detach();
  }
}

void Publisher::OnPeriod(const PeriodReport& period) {
  if (!period.source.empty()) return;
  bool was_empty = false;
  {
    std::lock_guard lock(shared_->mutex);
    was_empty = !shared_->latest.has_value();
    shared_->latest = period;
    ++shared_->progress.periods_taken;
  }
  // Otherwise the client has not taken the previous one yet: its wake-up is still coming.
  if (was_empty) Wake(shared_->wake_fd);
}

Publisher::Status Publisher::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

Publisher::Progress Publisher::progress() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->progress;
}

std::unique_ptr<Publisher> StartPublisher(const Config& config, Publisher::LogFunction log) {
  if (!config.mqtt) return nullptr;
  char hostname[256] = {};
  if (gethostname(hostname, sizeof hostname - 1) != 0 || hostname[0] == '\0') {
    std::strcpy(hostname, "station");
  }
  PublisherOptions options;
  options.host = config.mqtt_host;
  options.port = static_cast<uint16_t>(config.mqtt_port);
  options.user = config.mqtt_user;
  options.password = config.mqtt_password;
  options.topics = MakeMqttTopics(config.mqtt_topic, hostname);
  options.version = BLIPCOUNT_VERSION;
  if (mosquitto_pub_topic_check(options.topics.state().c_str()) != MOSQ_ERR_SUCCESS) {
    if (log) {
      log(
          StringPrintf("MQTT: \"%s\" cannot be a topic to publish to (no '+' or '#'); nothing is "
                       "published.",
                       options.topics.base.c_str()));
    }
    return nullptr;
  }
  return std::make_unique<Publisher>(std::move(options), std::move(log));
}
