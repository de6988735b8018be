// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/status_metrics.h"

#include <cmath>

#include "server/number_text.h"

namespace {

// The exposition format's own words for values that are not numbers.
void AppendSample(std::string& text, double value) {
  // NaN is tested first, since it is neither infinite nor finite; infinities then take the sign of
  // the value.
  if (std::isnan(value)) {
    text += "NaN";
  } else if (std::isinf(value)) {
    text += value > 0 ? "+Inf" : "-Inf";
  } else {
    AppendFinite(text, value);
  }
}

// Writes the HELP and TYPE lines, then the sample's name and a space, and leaves the line open.
// Each caller must append the value and the newline. The help text is copied as it is, so it must
// hold no newline or backslash.
void AppendFamily(std::string& text, std::string_view name, std::string_view type,
                  std::string_view help) {
  text += "# HELP ";
  text += name;
  text += ' ';
  text += help;
  text += "\n# TYPE ";
  text += name;
  text += ' ';
  text += type;
  text += '\n';
  text += name;
  text += ' ';
}

// This overload writes integer counts exactly, with no trip through a double.
void Counter(std::string& text, std::string_view name, std::string_view help, uint64_t value) {
  AppendFamily(text, name, "counter", help);
  AppendInteger(text, value);
  text += '\n';
}

// This overload is for counters held as doubles, such as the accumulated dose; NaN and infinity
// get the format's words.
void Counter(std::string& text, std::string_view name, std::string_view help, double value) {
  AppendFamily(text, name, "counter", help);
  AppendSample(text, value);
  text += '\n';
}

void Gauge(std::string& text, std::string_view name, std::string_view help, double value) {
  AppendFamily(text, name, "gauge", help);
  AppendSample(text, value);
  text += '\n';
}

}  // namespace

// Each family is written in a fixed order, and each one is a HELP line, a TYPE line and exactly
// one sample line.
size_t BuildMetricsResponse(std::string& text, const StatusSnapshot& snapshot) {
  text.clear();
  text += kMetricsHeader;
  Counter(text, "blipcount_pulses_total", "Pulses counted since the program started.",
          snapshot.pulses_total);
  Counter(text, "blipcount_periods_total", "Counting periods ended since the program started.",
          snapshot.periods_total);
  Gauge(text, "blipcount_counts_per_minute",
        "Count rate of the latest period, dead-time corrected when the correction is on.",
        snapshot.current_cpm);
  Gauge(text, "blipcount_dose_rate_microsieverts_per_hour", "Dose rate of the latest period.",
        snapshot.dose.usvh);
  Gauge(text, "blipcount_exposure_rate_milliroentgens_per_hour",
        "Exposure rate of the latest period.", snapshot.dose.mrhr);
  // The period length is converted to double so that it takes the gauge overload.
  Gauge(text, "blipcount_period_seconds", "Length of a counting period.",
        static_cast<double>(snapshot.sampletime));
  Gauge(text, "blipcount_average_counts_per_minute",
        "Average count rate as the latest period reported it.", snapshot.dose.average_cpm);
  // The flags are written as 1 and 0, since a sample must be a number.
  Gauge(text, "blipcount_running", "Whether a run is going (1) or not (0).",
        snapshot.run_going ? 1.0 : 0.0);
  Gauge(text, "blipcount_dose_rate_alarm", "Whether the dose-rate alarm is on (1) or not (0).",
        snapshot.alarm_on ? 1.0 : 0.0);
  Counter(text, "blipcount_dose_microsieverts_total",
          "Dose accumulated from the line input since the program started.",
          snapshot.dose_since_start_usv);
  Gauge(text, "blipcount_dose_since_zero_microsieverts",
        "Dose accumulated from the line input since Zero was last pressed.",
        snapshot.dose_since_zero_usv);
  // Milliseconds become seconds: a start of 1500 ms is written as 1.5.
  Gauge(text, "blipcount_start_time_seconds",
        "Start time of the program, in seconds since the Unix epoch.",
        static_cast<double>(snapshot.program_start_ms) / 1000.0);
  // The returned size includes the header.
  return text.size();
}
