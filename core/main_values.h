// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <cstdint>

struct CounterState;

// The four settings the main window shows and edits, as its saving exchange hands them over: to
// a run at Start, to the Options command and to the window's end. Their defaults are the
// program's, which CounterState starts from.
struct MainValues {
  uint32_t threshold = 100;
  uint32_t sampletime = 1;
  uint32_t repeat = 10;
  double scale = 600.0;
};

// The four as `state` holds them.
MainValues MainValuesOf(const CounterState& state);

// Stores the four in `state`: `sampletime` and `repeat` under `state.shared_mutex`, under which
// the status server reads them; the scale as the float that the state keeps (StoredScale).
// Owner thread.
void StoreMainValues(CounterState& state, const MainValues& values);
