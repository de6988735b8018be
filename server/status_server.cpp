// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/status_server.h"

#include <utility>

#include "core/limits.h"
#include "core/report.h"
#include "core/text_format.h"
#include "server/http_server.h"

std::unique_ptr<StatusServer> StartStatusServer(CounterState& state, uint32_t port,
                                                ServerOptions options) {
  // The socket address holds 16 bits: a larger number would silently become another port.
  if (!kWebPortRange.Contains(port)) {
    LogLine(state, StringPrintf("HTTPD: Port %u is not in %u to %u; the server was not started.",
                                port, kWebPortRange.min, kWebPortRange.max));
    return nullptr;
  }
  return std::make_unique<StatusServer>(state, static_cast<uint16_t>(port), std::move(options));
}
