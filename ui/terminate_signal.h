// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <functional>

class QObject;

// From now on SIGTERM and SIGINT call `on_signal` on the GUI thread, from its event loop: the
// handler only writes a byte to a pipe that a notifier of `context` watches, so the work is done
// outside the signal's context. One signal or several in a row give one call per wake-up of the
// loop. Returns false when the pipe could not be made (the signals then keep their default).
// Call once, on the GUI thread, with a QCoreApplication in place.
bool CallOnTerminateSignal(QObject* context, std::function<void()> on_signal);
