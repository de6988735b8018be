// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <cstdint>
#include <string>

#include "core/counter_state.h"
#include "core/process.h"

// The wall clock, UTC, in milliseconds since 1970.
int64_t UtcNowMs();

// Tell the period listeners of a run, its end and the notes. Owner thread only.

// A run starts now with the state's settings and a period of `format`. Both also set
// `run_going` (under the state's mutex), which the status server reports.
void TellRunStart(CounterState& state, PeriodFormat format);
void TellRunEnd(CounterState& state, RunEnd how);
void TellNotes(const CounterState& state, const std::string& text);
