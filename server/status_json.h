// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/status_page.h"

inline constexpr std::string_view kJsonHeader =
    "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n";

// Replaces `text` with the /status.json response: the header, then one JSON object of the
// snapshot (its fields are listed in the README). The values are those the page shows, the
// dose, the alarm and the counters since the program started. A rate that is not a finite
// number is null. Its capacity is kept between calls. Returns the number of bytes to send. Pure.
size_t BuildStatusJsonResponse(std::string& text, const StatusSnapshot& snapshot);
