// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/period.h"
#include "publish/mqtt_messages.h"

struct PublisherOptions {
  std::string host = "localhost";
  uint16_t port = 1883;
  std::string user;  // no login when empty
  std::string password;
  MqttTopics topics;
  std::string version;  // the program's, for the device in Home Assistant
  // After a failed try the client waits retry_min, then twice as long after each further failure,
  // at most retry_max; a connection that succeeds starts again at retry_min.
  std::chrono::milliseconds retry_min{1000};
  std::chrono::milliseconds retry_max{60000};
  // A broker that takes the connection but has not accepted the login by then counts as down.
  std::chrono::milliseconds answer_timeout{10000};
  int keepalive_seconds = 30;
  // At the end, how long `offline` may take to go out before the connection is closed.
  std::chrono::milliseconds goodbye_timeout{500};
  // For tests: runs on the client thread at each try, where the host name is looked up.
  std::function<void()> before_connect;
};

// Publishes the station's state to an MQTT broker after every period, with Home Assistant's
// discovery configurations and an availability topic (`online`, and a last will of `offline`).
//
// Threads: OnPeriod runs on the owner thread and only puts the period in a one-place slot (a
// lock held for a copy, never across the network) and wakes the client thread. The client
// thread owns the connection (libmosquitto, non-blocking socket) and publishes the newest
// period it has not yet delivered; older undelivered ones are replaced, so a broker that is
// down or slow holds nothing up and nothing piles up. It reconnects with back-off and calls
// `log` once per change of the connection's state (connected, cannot reach, lost, login
// refused), never once per try; hand the line to the owner thread.
class Publisher : public PeriodListener {
 public:
  using LogFunction = std::function<void(std::string)>;

  Publisher(PublisherOptions options, LogFunction log);
  // Publishes `offline` when connected (waiting at most goodbye_timeout), disconnects and joins.
  // A client thread held up longer (a host name's look-up that does not come back) is let go
  // instead: it ends by itself and calls `log` no more.
  ~Publisher() override;
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // A Read File period is not the station's present state, and is not published.
  void OnPeriod(const PeriodReport& period) override;

  enum class Status {
    kConnecting,  // the first try has not ended yet
    kConnected,
    kDown,     // the broker cannot be reached, does not answer, or dropped the connection
    kRefused,  // the broker refused the login
  };
  Status status() const;

  // For tests and measurements.
  struct Progress {
    uint64_t periods_taken = 0;     // periods handed over by OnPeriod
    uint64_t states_delivered = 0;  // states the broker acknowledged
    uint64_t connect_tries = 0;
  };
  Progress progress() const;

 private:
  class Client;
  // What the owner thread and the client thread share; the client thread holds it too, so that it
  // can be let go at the end.
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// The publisher of the conf's `mqtt` keys, or none when `mqtt = no` (or, with a line through
// `log`, when the topic cannot be published to).
std::unique_ptr<Publisher> StartPublisher(const Config& config, Publisher::LogFunction log);
