// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "core/main_values.h"

#include <mutex>

#include "core/counter_state.h"
#include "core/limits.h"

MainValues MainValuesOf(const CounterState& state) {
  return MainValues{state.threshold, state.sampletime, state.repeat, state.scale};
}

void StoreMainValues(CounterState& state, const MainValues& values) {
  state.threshold = values.threshold;
  state.scale = StoredScale(values.scale);
  // Threshold and scale are stored before the lock because the status server does not read them;
  // only sampletime and repeat, which it reads, need shared_mutex.
  std::lock_guard lock(state.shared_mutex);
  state.sampletime = values.sampletime;
  state.repeat = values.repeat;
}
