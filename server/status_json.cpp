// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/status_json.h"

#include <cmath>
#include <span>

#include "server/number_text.h"

namespace {

void AppendString(std::string& text, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  text += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      text += "\\u00";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    } else {
      text += c;
    }
  }
  text += '"';
}

// Each key starts with a comma, so it can only follow a member already written; this is why the
// object's first member, "banner", is written by hand.
void Key(std::string& text, std::string_view name) {
  text += ",\"";
  text += name;
  text += "\":";
}

// JSON has no NaN or infinity, so any value that is not finite is written as null.
void Number(std::string& text, std::string_view name, double value) {
  Key(text, name);
  if (std::isfinite(value)) {
    AppendFinite(text, value);
  } else {
    text += "null";
  }
}

void Integer(std::string& text, std::string_view name, uint64_t value) {
  Key(text, name);
  AppendInteger(text, value);
}

void Flag(std::string& text, std::string_view name, bool value) {
  Key(text, name);
  text += value ? "true" : "false";
}

void AppendCounts(std::string& text, std::span<const uint32_t> counts) {
  text += '[';
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i != 0) text += ',';
    AppendInteger(text, counts[i]);
  }
  text += ']';
}

}  // namespace

size_t BuildStatusJsonResponse(std::string& text, const StatusSnapshot& snapshot) {
  text.clear();
  text += kJsonHeader;
  text += "{\"banner\":";
  AppendString(text, snapshot.banner);
  // The page's time stamp without its newline.
  std::string_view time = snapshot.time_stamp;
  // Only one trailing newline is dropped, so a time stamp ending in "\n\n" keeps one of them.
  if (!time.empty() && time.back() == '\n') time.remove_suffix(1);
  Key(text, "time");
  AppendString(text, time);
  Number(text, "start_time", static_cast<double>(snapshot.program_start_ms) / 1000.0);
  Flag(text, "running", snapshot.run_going);
  // A run repeated forever still writes its raw repeat value below, so a reader should check this
  // flag before reading "repeat".
  Flag(text, "forever", snapshot.repeat == FOREVER_REPEAT);
  Integer(text, "iteration", snapshot.iteration);
  Integer(text, "repeat", snapshot.repeat);
  Integer(text, "sample_time", snapshot.sampletime);
  Number(text, "cpm", snapshot.current_cpm);
  // The page's "Ave=": the mean counts of the entries shown, per minute, in the page's 32-bit
  // arithmetic.
  const uint32_t average_cpm = snapshot.average_counts * 60u / DivisorSeconds(snapshot.sampletime);
  Key(text, "average_cpm");
  // Reading the value as int32_t matches the page's %d. Widening it to int64_t lets the minimum
  // negate without overflow: 0xFFFFFFFF is read as -1 and written as "-1".
  const int64_t shown = static_cast<int32_t>(average_cpm);
  if (shown < 0) text += '-';
  AppendInteger(text, static_cast<uint64_t>(shown < 0 ? -shown : shown));
  Number(text, "usvh", snapshot.dose.usvh);
  Number(text, "mrhr", snapshot.dose.mrhr);
  Flag(text, "saturated", snapshot.dose.saturated);
  Number(text, "reported_average_cpm", snapshot.dose.average_cpm);
  Number(text, "average_usvh", snapshot.dose.average_usvh);
  Flag(text, "alarm", snapshot.alarm_on);
  Number(text, "dose_since_zero_usv", snapshot.dose_since_zero_usv);
  Number(text, "dose_since_start_usv", snapshot.dose_since_start_usv);
  Integer(text, "pulses_total", snapshot.pulses_total);
  Integer(text, "periods_total", snapshot.periods_total);
  Key(text, "history");
  // An empty history is written as [].
  AppendCounts(text, snapshot.history);
  // The newline ends the body after the closing brace; the returned size counts the header too.
  text += "}\n";
  return text.size();
}
