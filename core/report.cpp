// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "core/report.h"

#include <cmath>
#include <utility>

#include "core/dose_report.h"
#include "core/text_format.h"

namespace {

void SetField(TextControl* field, const std::string& text) {
  // A main-window control that is not set (null) is skipped, so results can be reported without a
  // window.
  if (field != nullptr) field->SetText(text);
}

}  // namespace

std::string FormatPeriodLine(bool forever, uint32_t iteration, int32_t counts, double cpm,
                             double scale, double mean_cpm) {
  // "#%-4d" is the left-aligned iteration number; a zero flag would be ignored beside '-'.
  std::string prefix = forever ? std::string() : StringPrintf("#%-4d", static_cast<int>(iteration));
  return prefix + StringPrintf("Counts=%-5d CPM=%-5.0f mR/hr=%-2.3f   Ave: CPM=%-4.2f (%.3f mR/hr)",
                               counts, cpm, cpm / scale, mean_cpm, mean_cpm / scale);
}

std::string FormatConfidenceLine(int32_t counts, double factor) {
  // 1.96·√counts is the 95% half-width of a Poisson count. For 100 counts over 60 s (factor 1),
  // the interval is 80.40 to 119.60 CPM.
  const double spread = 1.96 * std::sqrt(static_cast<double>(counts));
  return StringPrintf("   95%% confidence interval on %d counts %.2f to %.2f CPM", counts,
                      (counts - spread) * factor, (counts + spread) * factor);
}

PeriodResults RecordResults(CounterState& state, int32_t counts, uint32_t sampletime) {
  PeriodResults results;
  // With sampletime 10 the factor is 6; a sampletime of 0 is divided as 1, giving 60.
  results.factor = 60.0 / DivisorSeconds(sampletime);
  // Forever runs average over scrollwidth entries and others over the iterations so far.
  // MeanCounts and SumCounts both clip n to the entries the history holds.
  const uint64_t n = state.forever() ? state.scrollwidth : state.iteration;
  results.mean = MeanCounts(state.history, n);
  // The CPM shown everywhere is the dead-time corrected one; with the correction off (the
  // default) it is the measured one, so every text stays as it was.
  results.dose = MeasureDose(counts, sampletime, results.mean, SumCounts(state.history, n),
                             state.scale, state.config.dead_time_us);
  results.cpm = results.dose.cpm;
  results.mean_cpm = results.dose.average_cpm;
  results.iteration = state.iteration;
  state.current_cpm = results.cpm;
  state.average_counts = results.mean;
  // The server's counters since the program started; a negative count adds no pulses.
  state.pulses_total += counts > 0 ? static_cast<uint64_t>(counts) : 0;
  ++state.periods_total;
  return results;
}

void ShowResults(CounterState& state, int32_t counts, const PeriodResults& results) {
  const double scale = state.scale;
  const MainControls& window = state.controls;
  const PeriodDose& dose = results.dose;
  SetField(window.counts_field, StringPrintf("%d", counts));
  // The current rates carry the dose's saturated flag; the averages carry average_saturated.
  SetField(window.cpm_field, FormatRate(0, results.cpm, dose.saturated));
  SetField(window.mrhr_field, FormatRate(3, results.cpm / scale, dose.saturated));
  SetField(window.avg_cpm_field, FormatRate(1, results.mean_cpm, dose.average_saturated));
  SetField(window.avg_mrhr_field, FormatRate(3, results.mean_cpm / scale, dose.average_saturated));

  LogLine(state, FormatPeriodLine(state.forever(), results.iteration, counts, results.cpm, scale,
                                  results.mean_cpm));
  // The confidence line is logged only when logconfidence is nonzero.
  if (state.logconfidence) LogLine(state, FormatConfidenceLine(counts, results.factor));
  ReportDose(state, dose);
}

void ReportResults(CounterState& state, int32_t counts, uint32_t sampletime) {
  PeriodResults results;
  {
    std::lock_guard lock(state.shared_mutex);
    results = RecordResults(state, counts, sampletime);
  }
  // ShowResults runs after the lock is released, so window updates and the dose report never hold
  // the mutex the status server waits on.
  ShowResults(state, counts, results);
}

void LogLine(CounterState& state, const std::string& text) {
  if (state.controls.log_list != nullptr) state.controls.log_list->AddLine(text);
}

void PostLogLine(CounterState& state, std::string text) {
  if (state.owner == nullptr) {
    LogLine(state, text);
    return;
  }
  // The line is moved into the posted task, but state is captured by reference, so it must outlive
  // the queued work.
  state.owner->Post([&state, line = std::move(text)] { LogLine(state, line); });
}

void RepaintGraph(CounterState& state) {
  // Nothing is repainted until the graph window is both open and attached.
  if (state.graph_open && state.graphdlg != nullptr) state.graphdlg->Repaint();
}
