// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/counter_state.h"
#include "server/status_page.h"

// What a request asks for. The request is the text of the connection's one receive, up to its
// first zero byte: a request that mentions the picture's name gets the picture; one whose
// request line is `GET /metrics` or `GET /status.json` (with a query or not) gets that; any
// other that contains "GET" or "get" gets the page; the rest get nothing.
enum class RequestKind { kNothing, kPicture, kPage, kMetrics, kStatusJson };

RequestKind ClassifyRequest(std::string_view received, std::string_view jpg_file_name);

// What answering keeps between requests, so that a request allocates nothing once the strings
// have grown to their size. One per server, used by its thread only.
struct AnswerScratch {
  StatusSnapshot snapshot;
  std::string text;  // the page, /metrics or /status.json
};

// The request -> response step of the server: classifies `received`, reads what the answer
// needs from `state` (a snapshot under its mutex, or the picture file) and returns the bytes to
// send, which live in `buffer` (the picture) or in `scratch.text`; empty for no answer.
// `received` may lie in `buffer`: it is classified before the picture overwrites it.
// `time_stamp` is the page's "Current Time:" text. Any thread that owns `scratch` and `buffer`.
std::string_view AnswerRequest(std::string_view received, CounterState& state,
                               std::span<char> buffer, AnswerScratch& scratch,
                               std::string_view time_stamp);
