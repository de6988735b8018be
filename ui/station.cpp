// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/station.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/dose_report.h"
#include "core/main_values.h"
#include "core/report.h"
#include "core/text_format.h"
#include "core/unique_fd.h"
#include "files/config_file.h"
#include "files/settings_file.h"
#include "graph/graph_picture.h"
#include "input/alarm_tone.h"
#include "input/portaudio_input.h"
#include "server/status_server.h"
#include "ui/period_outputs.h"
#include "ui/terminate_signal.h"

namespace {

constexpr std::chrono::seconds kListenWait{5};

// Why a file that exists could not be read, as the system says it.
std::string ReadError(const std::string& path) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::strerror(errno);
  char byte = 0;
  const ssize_t got = read(fd.get(), &byte, 1);
  return got < 0 ? std::strerror(errno) : "not a settings file";
}

// Qt's own messages, each as one line on standard error, beside the log on standard output. A
// station runs without a login session, so Qt's notice that it has no runtime folder of the
// session (it makes one of its own) would come at every start; it says nothing of the station.
void QtMessageToStderr(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  if (message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  const QByteArray text = message.toLocal8Bit();
  std::fprintf(stderr, "blipcount: Qt: %s\n", text.constData());
  std::fflush(stderr);
}

}  // namespace

// The log as lines handed on. It keeps the last error line ("Error: ..."), or else the last
// line, which says why the line input did not start.
class Station::Log : public LogControl {
 public:
  explicit Log(std::function<void(const std::string&)> out) : out_(std::move(out)) {}
  void AddLine(const std::string& line) override {
    ++lines_;
    if (line.starts_with("Error: ") || !reason_.starts_with("Error: ")) reason_ = line;
    if (out_) out_(line);
  }
  size_t LineCount() const override { return lines_; }
  void Clear() override { lines_ = 0; }
  const std::string& reason() const { return reason_; }

 private:
  std::function<void(const std::string&)> out_;
  size_t lines_ = 0;
  std::string reason_;
};

// A desktop with no one at it: no windows to open, no notification service; the alarm's tone
// still plays on the audio output where `alarm_sound` asks for it.
class Station::Silent : public Desktop {
 public:
  void Warning(QWidget*, const std::string&) override {}
  void OpenUrl(const QUrl&) override {}
  std::optional<std::string> ChooseWavFile(QWidget*) override { return std::nullopt; }
  std::optional<std::string> ChooseDataFile(QWidget*) override { return std::nullopt; }
  std::optional<std::string> ChooseExportFile(QWidget*) override { return std::nullopt; }
  int RunModal(QDialog&) override { return 0; }
  void Notify(const std::string&, const std::string&, bool) override {}
  void PlayAlarmTone(bool on) override {
    if (!tone_) tone_ = std::make_unique<AlarmTonePlayer>();
    tone_->Play(on);
  }

 private:
  std::unique_ptr<AlarmTonePlayer> tone_;
};

Station::Station(StationOptions options)
    : options_(std::move(options)),
      log_(std::make_unique<Log>(options_.log)),
      desktop_(std::make_unique<Silent>()) {
  state_.owner = &owner_;
  if (!options_.make_device) {
    options_.make_device = [] { return std::make_unique<PortAudioInput>(); };
  }
  state_.controls.log_list = log_.get();
}

Station::~Station() {
  // The run ends first, so that the record is told; then the record commits what it holds and
  // closes, and the server stops.
  if (capture_) capture_->StopAndClose();
  capture_.reset();
  outputs_.reset();
  server_.reset();
  // The lines the record and the server posted on their way out still reach the log.
  QCoreApplication::sendPostedEvents();
  state_.graphdlg = nullptr;
  graph_.reset();
  state_.controls = MainControls{};
  owner_.DropPending();
  state_.owner = nullptr;
}

std::optional<MainValues> Station::SaveFields() {
  MainValues values = MainValuesOf(state_);
  values.repeat = FOREVER_REPEAT;
  return values;
}

std::optional<std::string> Station::Start() {
  // The settings file is only read: a station's settings belong to its owner.
  const std::string& ini = state_.ini_file_name;
  struct stat info {};
  if (stat(ini.c_str(), &info) == 0 && !ReadSettings(state_, ini)) {
    return StringPrintf("cannot read the settings file %s (%s)", ini.c_str(),
                        ReadError(ini).c_str());
  }
  LogLine(state_, state_.banner);
  const std::string conf = kConfigFileName;
  const ConfigReadResult config = ReadConfig(conf, state_.config);
  if (config.status == ConfigReadResult::Status::kUnreadable) {
    return StringPrintf("cannot read %s (%s)", conf.c_str(), ReadError(conf).c_str());
  }
  for (const std::string& problem : config.problems) LogLine(state_, problem);

  outputs_ = std::make_unique<PeriodOutputs>(state_, *desktop_);
  outputs_->StartConfigured();
  ShowDoseSettings(state_);

  // The graph is always "open": every period repaints it, and the pictures are written when the
  // server runs or `savegraph` asks for them, as from the window.
  graph_ = std::make_unique<GraphPictureWriter>(state_);
  state_.graphdlg = graph_.get();
  state_.graph_open = true;

  if (state_.config.webserver) {
    server_ = StartStatusServer(state_, state_.webport);
    if (server_ == nullptr || server_->WaitListening(kListenWait) == 0) {
      const std::optional<int> code =
          server_ != nullptr ? server_->WaitEnded(kListenWait) : std::nullopt;
      return StringPrintf("the status server cannot listen on port %u (%s)", state_.webport,
                          code == kServeBindFailed
                              ? "the port is in use, or not open to this user"
                              : StringPrintf("HTTPD err=%d", code.value_or(-1)).c_str());
    }
  }

  capture_ = std::make_unique<CaptureController>(state_, options_.make_device, *this);
  capture_->OnStart();
  if (!capture_->capturing()) {
    return "cannot count from the line input: " + log_->reason();
  }
  return std::nullopt;
}

int RunStation(const char* program, StationOptions options) {
  // The graph's font and pictures need a platform of Qt's, and this one needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QtMessageToStderr);
  int argc = 1;
  char* argv[] = {const_cast<char*>(program), nullptr};
  QGuiApplication application(argc, argv);
  if (!options.log) {
    options.log = [](const std::string& line) {
      // Flushed at each line, so that a journal or a pipe has each line whole as it comes.
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    };
  }
  CallOnTerminateSignal(&application, [] { QCoreApplication::exit(0); });
  Station station(std::move(options));
  if (const std::optional<std::string> failure = station.Start()) {
    std::fprintf(stderr, "blipcount: %s\n", failure->c_str());
    return 1;
  }
  return QGuiApplication::exec();
}
