// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/status_page.h"

inline constexpr std::string_view kMetricsHeader =
    "HTTP/1.0 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n\r\n";

// Replaces `text` with the /metrics response: the header, then the snapshot's values in the
// Prometheus text exposition format 0.0.4. Its capacity is kept between calls. Returns the
// number of bytes to send. Pure.
size_t BuildMetricsResponse(std::string& text, const StatusSnapshot& snapshot);
