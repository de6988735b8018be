// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "publish/mqtt_messages.h"

#include <charconv>
#include <cmath>

#include "core/text_format.h"
#include "record/time_text.h"

namespace {

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += StringPrintf("\\u%04x", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double; JSON has no infinity or NaN, so those
// go out as null.
void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Builds one JSON object a field at a time, in the order they are added.
class JsonObject {
 public:
  JsonObject& Text(const char* name, const std::string& value) {
    Name(name);
    AppendJsonString(out_, value);
    return *this;
  }
  JsonObject& Number(const char* name, double value) {
    Name(name);
    AppendJsonNumber(out_, value);
    return *this;
  }
  JsonObject& Bool(const char* name, bool value) {
    Name(name);
    out_ += value ? "true" : "false";
    return *this;
  }
  // A value already in JSON (an object or an array).
  JsonObject& Raw(const char* name, const std::string& json) {
    Name(name);
    out_ += json;
    return *this;
  }
  std::string Close() { return out_ + '}'; }

 private:
  void Name(const char* name) {
    out_ += out_.size() > 1 ? "," : "";
    AppendJsonString(out_, name);
    out_ += ':';
  }
  std::string out_ = "{";
};

bool IsNodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// One entity of the discovery: a sensor or a binary sensor reading one field of the state.
struct Entity {
  const char* component;  // "sensor" or "binary_sensor"
  const char* object;     // the last part of its discovery topic and of its unique_id
  const char* name;
  const char* value_template;
  const char* unit = nullptr;
  const char* device_class = nullptr;
  const char* state_class = nullptr;
  const char* icon = nullptr;
  int display_precision = -1;  // none when negative
  bool diagnostic = false;
};

// Home Assistant has no device class for a count rate or a dose of ionising radiation: those
// sensors carry their unit and an icon instead, so they are graphed and kept in the statistics
// without one.
constexpr Entity kEntities[] = {
    {"sensor", "cpm", "CPM", "{{ value_json.cpm }}", "CPM", nullptr, "measurement",
     "mdi:radioactive", 0},
    {"sensor", "usvh", "Dose rate", "{{ value_json.usvh }}", "µSv/h", nullptr, "measurement",
     "mdi:radioactive", 3},
    {"sensor", "mrhr", "Dose rate mR/hr", "{{ value_json.mrhr }}", "mR/h", nullptr, "measurement",
     "mdi:radioactive", 4},
    // Zero starts it again; a total that falls is a new count to the statistics.
    {"sensor", "dose", "Accumulated dose", "{{ value_json.dose_since_zero_usv }}", "µSv", nullptr,
     "total_increasing", "mdi:radioactive", 3},
    {"sensor", "counts", "Counts", "{{ value_json.counts }}", nullptr, nullptr, "measurement",
     "mdi:counter", 0},
    {"sensor", "period", "Period length", "{{ value_json.seconds }}", "s", "duration",
     "measurement", nullptr, 0, true},
    {"binary_sensor", "alarm", "Dose-rate alarm", "{{ 'ON' if value_json.alarm else 'OFF' }}",
     nullptr, "safety", nullptr, nullptr, -1},
};

}  // namespace

MqttTopics MakeMqttTopics(const std::string& configured_topic, const std::string& hostname) {
  MqttTopics topics;
  topics.base = configured_topic.empty() ? "blipcount/" + hostname : configured_topic;
  while (topics.base.size() > 1 && topics.base.back() == '/') topics.base.pop_back();
  for (const char c : topics.base) topics.node += IsNodeCharacter(c) ? c : '_';
  topics.station_name = "Blipcount " + hostname;
  return topics;
}

std::string BuildStateMessage(const PeriodReport& period) {
  return JsonObject()
      .Text("time", FormatUtcMs(period.end_ms))
      .Text("start", FormatUtcMs(period.start_ms))
      .Number("seconds", period.seconds)
      .Number("counts", period.counts)
      .Number("cpm", period.cpm)
      .Number("raw_cpm", period.raw_cpm)
      .Bool("saturated", period.saturated)
      .Number("usvh", period.usvh)
      .Number("mrhr", period.mrhr)
      .Number("average_cpm", period.average_cpm)
      .Number("average_usvh", period.average_usvh)
      .Number("dose_usv", period.dose_usv)
      .Number("dose_since_zero_usv", period.dose_since_zero_usv)
      .Number("dose_since_start_usv", period.dose_since_start_usv)
      .Bool("alarm", period.alarm_on)
      .Close();
}

std::vector<MqttMessage> BuildDiscoveryMessages(const MqttTopics& topics,
                                                const std::string& version) {
  std::string identifiers = "[";
  AppendJsonString(identifiers, topics.node);
  identifiers += ']';
  const std::string device = JsonObject()
                                 .Raw("identifiers", identifiers)
                                 .Text("name", topics.station_name)
                                 .Text("manufacturer", "Blipcount")
                                 .Text("model", "Blipcount pulse logger")
                                 .Text("sw_version", version)
                                 .Close();
  std::vector<MqttMessage> messages;
  for (const Entity& entity : kEntities) {
    JsonObject config;
    config.Text("name", entity.name)
        .Text("unique_id", topics.node + "_" + entity.object)
        .Text("state_topic", topics.state())
        .Text("value_template", entity.value_template)
        .Text("availability_topic", topics.availability())
        .Text("payload_available", kOnlinePayload)
        .Text("payload_not_available", kOfflinePayload);
    if (entity.unit != nullptr) config.Text("unit_of_measurement", entity.unit);
    if (entity.device_class != nullptr) config.Text("device_class", entity.device_class);
    if (entity.state_class != nullptr) config.Text("state_class", entity.state_class);
    if (entity.icon != nullptr) config.Text("icon", entity.icon);
    if (entity.display_precision >= 0) {
      config.Number("suggested_display_precision", entity.display_precision);
    }
    if (entity.diagnostic) config.Text("entity_category", "diagnostic");
    config.Raw("device", device);
    messages.push_back({StringPrintf("homeassistant/%s/%s/%s/config", entity.component,
                                     topics.node.c_str(), entity.object),
                        config.Close()});
  }
  return messages;
}
