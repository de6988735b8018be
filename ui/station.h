// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/controls.h"
#include "core/counter_state.h"
#include "input/capture_controller.h"
#include "ui/app.h"
#include "ui/desktop.h"

class GraphPictureWriter;
class PeriodOutputs;
class StatusServer;

// How the station is put together.
struct StationOptions {
  CaptureController::DeviceFactory make_device;  // null: the PortAudio line input
  // Takes every log line (for `blipcount --headless`, standard output); null: none.
  std::function<void(const std::string&)> log;
};

// `blipcount --headless`: the measurement without a window. It reads the settings files of the
// working folder, counts
// from the line input in forever mode, keeps the history, writes the graph pictures from a
// window-less graph, records every period, tells the alarm's changes, and serves the status page
// when blipcount.conf says `webserver = yes`. It never writes blipcount.ini. Owner thread: the
// GUI thread of a QGuiApplication, whose event loop runs the posted work.
class Station : public FieldExchange {
 public:
  explicit Station(StationOptions options);
  // Stops the counting (the period in progress is dropped), lets the record commit every period
  // it was told, stops the server.
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Reads the settings, starts the outputs and the server, then the counting. Returns nothing
  // when the station runs, else the one line that says why it cannot (the settings cannot be
  // read, the server cannot listen, the line input does not open).
  std::optional<std::string> Start();

  // The run's values: the settings file's, with `repeat` forever.
  std::optional<MainValues> SaveFields() override;

  CounterState& state() { return state_; }

 private:
  class Log;
  class Silent;

  StationOptions options_;
  QtOwnerThread owner_;
  CounterState state_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<Silent> desktop_;
  std::unique_ptr<PeriodOutputs> outputs_;
  std::unique_ptr<GraphPictureWriter> graph_;
  std::unique_ptr<StatusServer> server_;
  std::unique_ptr<CaptureController> capture_;
};

// The whole of `blipcount --headless`: Qt's offscreen platform (chosen here, so that no display is
// needed), the station with its log on standard output, one line each, flushed, until SIGTERM or
// SIGINT. Returns the exit code: 0 after a signal, 1 when the station could not start (with one
// line on standard error).
int RunStation(const char* program, StationOptions options);
