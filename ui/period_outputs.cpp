// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/period_outputs.h"

#include <algorithm>

#include "core/report.h"
#include "publish/publisher.h"
#include "record/recorder.h"
#include "ui/alarm_signals.h"

// The alarm's signals are always the first listener, ahead of the record and the publisher.
PeriodOutputs::PeriodOutputs(CounterState& state, Desktop& desktop) : state_(state) {
  Add(std::make_unique<AlarmSignals>(state_, desktop));
}

PeriodOutputs::~PeriodOutputs() {
  // Listeners leave in reverse order of adding, and each is taken out of the state's list before
  // it is destroyed, so the list never points at a freed listener.
  while (!listeners_.empty()) {
    std::erase(state_.period_listeners, listeners_.back().get());
    listeners_.pop_back();  // the record's destructor writes what it still holds
  }
}

void PeriodOutputs::StartConfigured() {
  const auto log = [&state = state_](std::string line) { PostLogLine(state, std::move(line)); };
  std::unique_ptr<Recorder> recorder = StartRecorder(state_.config, log);
  // The pointer is taken before the move; a null recorder leaves recorder_ null and adds nothing.
  recorder_ = recorder.get();
  Add(std::move(recorder));
  Add(StartPublisher(state_.config, log));
}

void PeriodOutputs::Add(std::unique_ptr<PeriodListener> listener) {
  if (listener == nullptr) return;
  state_.period_listeners.push_back(listener.get());
  listeners_.push_back(std::move(listener));
}
