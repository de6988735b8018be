// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "server/request_answer.h"

#include <new>

#include "server/status_json.h"
#include "server/status_metrics.h"

namespace {

// The request line starts with `GET <path>`, the path ending at a query, a space or the line's
// end.
bool RequestsPath(std::string_view request, std::string_view path) {
  constexpr std::string_view kMethod = "GET ";
  if (!request.starts_with(kMethod)) return false;
  request.remove_prefix(kMethod.size());
  if (!request.starts_with(path)) return false;
  request.remove_prefix(path.size());
  return request.empty() || request[0] == '?' || request[0] == ' ' || request[0] == '\r' ||
         request[0] == '\n';
}

}  // namespace

RequestKind ClassifyRequest(std::string_view received, std::string_view jpg_file_name) {
  // The request is a text: it ends at its first zero byte.
  const std::string_view request = received.substr(0, received.find('\0'));
  if (request.find(jpg_file_name) != std::string_view::npos) return RequestKind::kPicture;
  if (RequestsPath(request, "/metrics")) return RequestKind::kMetrics;
  if (RequestsPath(request, "/status.json")) return RequestKind::kStatusJson;
  if (request.find("GET") != std::string_view::npos ||
      request.find("get") != std::string_view::npos) {
    return RequestKind::kPage;
  }
  return RequestKind::kNothing;
}

std::string_view AnswerRequest(std::string_view received, CounterState& state,
                               std::span<char> buffer, AnswerScratch& scratch,
                               std::string_view time_stamp) {
  const RequestKind kind = ClassifyRequest(received, state.jpg_file_name);
  if (kind == RequestKind::kNothing) return {};
  if (kind == RequestKind::kPicture) {
    return {buffer.data(), BuildImageResponse(buffer, state.jpg_file_name)};
  }
  try {
    StatusSnapshot& snapshot = scratch.snapshot;
    TakeStatusSnapshot(state, snapshot, kind != RequestKind::kMetrics);
    snapshot.time_stamp.assign(time_stamp);
    size_t length = 0;
    switch (kind) {
      case RequestKind::kMetrics:
        length = BuildMetricsResponse(scratch.text, snapshot);
        break;
      case RequestKind::kStatusJson:
        length = BuildStatusJsonResponse(scratch.text, snapshot);
        break;
      default:
        length = BuildStatusPage(scratch.text, snapshot);
        break;
    }
    return {scratch.text.data(), length};
  } catch (const std::bad_alloc&) {
    // A history too large for the memory left: this request gets no answer, the server goes on.
    return {};
  }
}
