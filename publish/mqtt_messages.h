// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <string>
#include <vector>

#include "core/period.h"

// Where a station publishes: `<base>/state` and `<base>/availability`, and the discovery
// configurations that Home Assistant reads under `homeassistant/`.
struct MqttTopics {
  std::string base;          // "blipcount/<hostname>" unless the conf names another
  std::string node;          // the base in the characters a discovery topic allows
  std::string station_name;  // the device's name in Home Assistant: "Blipcount <hostname>"
  std::string state() const { return base + "/state"; }
  std::string availability() const { return base + "/availability"; }
};

// The topics of the conf's `mqtt_topic` (empty: "blipcount/<hostname>"); a trailing '/' is
// dropped. `hostname` names the device either way.
MqttTopics MakeMqttTopics(const std::string& configured_topic, const std::string& hostname);

// The JSON object published to `<base>/state` after a period (README, "MQTT and Home
// Assistant", lists its fields).
std::string BuildStateMessage(const PeriodReport& period);

struct MqttMessage {
  std::string topic;
  std::string payload;
};

// Home Assistant's discovery configurations for the station: one retained message per sensor,
// each naming the state and availability topics, its unit and the device it belongs to.
std::vector<MqttMessage> BuildDiscoveryMessages(const MqttTopics& topics,
                                                const std::string& version);

inline constexpr char kOnlinePayload[] = "online";
inline constexpr char kOfflinePayload[] = "offline";
