// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace mqtt_rig {

// Whether `call` (bind or connect) succeeds for a fresh socket and 127.0.0.1:`port`.
template <typename Call>
bool LoopbackSocketCall(uint16_t port, Call call) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool done = call(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return done;
}

inline bool PortIsFree(uint16_t port) {
  return LoopbackSocketCall(
      port, [](int fd, sockaddr* address, socklen_t length) { return bind(fd, address, length); });
}

inline bool Accepts(uint16_t port) {
  return LoopbackSocketCall(port, [](int fd, sockaddr* address, socklen_t length) {
    return connect(fd, address, length);
  });
}

// A free port of the test's range (19000 to 19999), starting at a place of the process's own
// so that tests run side by side look in different places.
inline uint16_t FreePort() {
  const unsigned start = static_cast<unsigned>(getpid()) * 37u;
  for (unsigned i = 0; i < 1000; ++i) {
    const auto port = static_cast<uint16_t>(19000 + (start + i) % 1000);
    if (PortIsFree(port)) return port;
  }
  return 0;
}

inline pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> strings = arguments;
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A Mosquitto broker of the test's own on 127.0.0.1, with one login, its files in a temporary
// folder; stopped (by its process id) and started again on the same port as the test needs.
class Broker {
 public:
  static constexpr char kUser[] = "station";
  static constexpr char kPassword[] = "counts per minute";

  Broker() : port_(FreePort()) {
    const pid_t made =
        Spawn({"mosquitto_passwd", "-c", "-b", dir_.File("passwd"), kUser, kPassword},
              dir_.File("passwd.log"));
    if (made > 0) waitpid(made, nullptr, 0);
    std::string conf = "listener " + std::to_string(port_) +
                       " 127.0.0.1\n"
                       "allow_anonymous false\n"
                       "password_file " +
                       dir_.File("passwd") +
                       "\n"
                       "persistence false\n";
    // As root the broker would change to its own user, who cannot read the test's folder.
    if (geteuid() == 0) conf += "user root\n";
    WriteText(dir_.File("mosquitto.conf"), conf);
  }
  ~Broker() { Stop(); }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  uint16_t port() const { return port_; }

  // Starts the broker and waits until it takes connections.
  bool Start() {
    if (port_ == 0) return false;
    // Under `timeout`, which passes SIGTERM on: the broker of a test that crashed before its
    // end ends by itself.
    pid_ = Spawn({"timeout", "300", "mosquitto", "-c", dir_.File("mosquitto.conf")},
                 dir_.File("mosquitto.log"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      if (Accepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Stops it and waits for it to end (its connections are closed, its retained messages gone).
  // `timeout` ends after the broker has.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  std::string Log() const { return ReadText(dir_.File("mosquitto.log")); }

 private:
  TempDir dir_;
  uint16_t port_;
  pid_t pid_ = 0;
};

// A "broker" that takes connections and never reads them, or answers the login first and then
// never reads again: a hung broker, as the client meets it.
class SilentBroker {
 public:
  explicit SilentBroker(bool answer_login) : answer_login_(answer_login), port_(FreePort()) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
      port_ = 0;
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentBroker() {
    shutdown(listener_, SHUT_RDWR);  // ends the accept
    thread_.join();
    close(listener_);
    for (const int fd : held_) close(fd);
  }
  SilentBroker(const SilentBroker&) = delete;
  SilentBroker& operator=(const SilentBroker&) = delete;

  uint16_t port() const { return port_; }

 private:
  void Serve() {
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      held_.push_back(fd);
      if (!answer_login_) continue;
      // The CONNECT packet: its fixed header, then as many bytes as it says (under 128 here).
      unsigned char header[2];
      if (recv(fd, header, 2, MSG_WAITALL) != 2) continue;
      std::vector<unsigned char> rest(header[1]);
      if (recv(fd, rest.data(), rest.size(), MSG_WAITALL) != static_cast<ssize_t>(rest.size())) {
        continue;
      }
      const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
      send(fd, connack, sizeof connack, MSG_NOSIGNAL);
    }
  }

  const bool answer_login_;
  uint16_t port_;
  int listener_ = -1;
  std::vector<int> held_;  // the serving thread's until it has ended
  std::thread thread_;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
};

// A subscriber on libmosquitto's own thread that keeps every message it gets, and subscribes
// again whenever it reconnects (after the broker was restarted).
class Subscriber {
 public:
  Subscriber(uint16_t port, std::vector<std::string> filters) : filters_(std::move(filters)) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_username_pw_set(mosq_, Broker::kUser, Broker::kPassword);
    mosquitto_connect_callback_set(mosq_, &Subscriber::OnConnect);
    mosquitto_subscribe_callback_set(mosq_, &Subscriber::OnSubscribe);
    mosquitto_message_callback_set(mosq_, &Subscriber::OnMessage);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
  }
  ~Subscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
  }
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  // Waits until the subscriptions of the `n`th connection are in place.
  bool WaitSubscribed(int n = 1, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return subscribed_ >= n; });
  }

  // Waits until `done` holds for the messages so far; returns them either way.
  std::vector<Message> WaitFor(const std::function<bool(const std::vector<Message>&)>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return done(messages_); });
    return messages_;
  }

  std::vector<Message> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

 private:
  static void OnConnect(mosquitto* mosq, void* self, int result) {
    if (result != 0) return;
    auto& subscriber = *static_cast<Subscriber*>(self);
    for (const std::string& filter : subscriber.filters_) {
      mosquitto_subscribe(mosq, nullptr, filter.c_str(), 1);
    }
  }
  static void OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& subscriber = *static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber.mutex_);
    if (++subscriber.acks_ % subscriber.filters_.size() == 0) ++subscriber.subscribed_;
    subscriber.changed_.notify_all();
  }
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& subscriber = *static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber.mutex_);
    subscriber.messages_.push_back({message->topic,
                                    std::string(static_cast<const char*>(message->payload),
                                                static_cast<size_t>(message->payloadlen)),
                                    message->retain});
    subscriber.changed_.notify_all();
  }

  const std::vector<std::string> filters_;
  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t acks_ = 0;
  int subscribed_ = 0;
  std::vector<Message> messages_;
};

inline size_t CountOf(const std::vector<Message>& messages, const std::string& topic) {
  size_t n = 0;
  for (const Message& m : messages) n += m.topic == topic ? 1 : 0;
  return n;
}

// The payload of the last message on `topic`; empty when none came.
inline std::string LastOf(const std::vector<Message>& messages, const std::string& topic) {
  std::string last;
  for (const Message& m : messages) {
    if (m.topic == topic) last = m.payload;
  }
  return last;
}

}  // namespace mqtt_rig
