// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/terminate_signal.h"

#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

int signal_pipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  // Nothing to do when the pipe is full: a wake-up is already on its way.
  [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
}

}  // namespace

bool CallOnTerminateSignal(QObject* context, std::function<void()> on_signal) {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context,
                   [on_signal = std::move(on_signal)] {
                     char byte;
                     while (read(signal_pipe[0], &byte, 1) > 0) {
                     }
                     on_signal();
                   });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return true;
}
