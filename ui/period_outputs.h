// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <memory>
#include <vector>

#include "core/counter_state.h"
#include "core/period.h"
#include "ui/desktop.h"

class Recorder;

// What every front-end (the main window, the station) gives the finished periods besides the
// log: the dose-rate alarm's signals (its notification and tone, through `desktop`), the record
// of blipcount.conf's `record` and `database` keys, the MQTT publisher of its `mqtt` keys, and
// the listeners a front-end adds after them. Each is added to the state's period listeners as it
// comes, and all are taken out again, in reverse, when this goes: the record's writer then commits
// what it was told before its file closes. Owner thread; `state` and `desktop` must outlive it.
class PeriodOutputs {
 public:
  PeriodOutputs(CounterState& state, Desktop& desktop);
  ~PeriodOutputs();
  PeriodOutputs(const PeriodOutputs&) = delete;
  PeriodOutputs& operator=(const PeriodOutputs&) = delete;

  // Starts the record and the publisher, once blipcount.conf has been read (`state.config`), each
  // where the conf asks for it (`record`, on by default; `mqtt`, off by default); their problems
  // and changes become log lines, posted to the owner thread.
  void StartConfigured();

  // Adds a listener after those there are; null adds nothing.
  void Add(std::unique_ptr<PeriodListener> listener);

  // The record, or null when there is none.
  Recorder* recorder() const { return recorder_; }

 private:
  CounterState& state_;
  std::vector<std::unique_ptr<PeriodListener>> listeners_;  // in the order they were added
  Recorder* recorder_ = nullptr;                            // one of them
};
