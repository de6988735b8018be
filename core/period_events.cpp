// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "core/period_events.h"

#include <chrono>

int64_t UtcNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void TellRunStart(CounterState& state, PeriodFormat format) {
  {
    // run_going is set before the early return, so the status server reports the run even when no
    // listener is registered.
    std::lock_guard lock(state.shared_mutex);
    state.run_going = true;
  }
  if (state.period_listeners.empty()) return;
  RunReport run;
  // The first period's buffer was queued a moment ago; the run starts with it.
  run.start_ms = state.period_start_ms != 0 ? state.period_start_ms : UtcNowMs();
  run.sampletime = format.seconds;
  {
    std::lock_guard lock(state.shared_mutex);
    // repeat is one of the fields the server reads under this mutex, so it is copied under it too.
    run.repeat = state.repeat;
  }
  run.forever = run.repeat == FOREVER_REPEAT;
  // The coincidence flag comes from the period format's channel count, not from the coincidence
  // setting.
  run.coincidence = format.two_channels;
  run.samplerate = state.samplerate;
  run.scrollwidth = state.scrollwidth;
  run.threshold = state.threshold;
  run.scale = state.scale;
  run.timingticksperminute = state.timingticksperminute;
  run.source = state.period_source;
  for (PeriodListener* listener : state.period_listeners) listener->OnRunStart(run);
}

void TellRunEnd(CounterState& state, RunEnd how) {
  {
    std::lock_guard lock(state.shared_mutex);
    state.run_going = false;
  }
  if (state.period_listeners.empty()) return;
  // One clock reading is shared by every listener, so they all record the same end time.
  const int64_t now = UtcNowMs();
  for (PeriodListener* listener : state.period_listeners) listener->OnRunEnd(now, how);
}

void TellNotes(const CounterState& state, const std::string& text) {
  if (state.period_listeners.empty()) return;
  // Each listener receives the same timestamp for this note.
  const int64_t now = UtcNowMs();
  for (PeriodListener* listener : state.period_listeners) listener->OnNotes(now, text);
}
