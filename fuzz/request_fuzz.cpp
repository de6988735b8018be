// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// The status server's request -> response step over any bytes received, with a state built from
// the input (history, rates that may be NaN or infinite, counters, banner, time stamp): no crash,
// no sanitizer report, and every answer well formed: nothing, or the response the request's kind
// asks for, whose /metrics lines are samples of the exposition format and whose /status.json is
// strict JSON. Answering twice with the same scratch gives the same bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "server/request_answer.h"
#include "server/status_json.h"
#include "server/status_metrics.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A strict JSON reader that only says whether the text is one value (RFC 8259, no NaN).
class JsonCheck {
 public:
  explicit JsonCheck(std::string_view text) : text_(text) {}
  bool Whole() {
    if (!Value(0)) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  void Space() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Digits() {
    const size_t from = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > from;
  }
  bool Number() {
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !Digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!Digits()) return false;
    }
    return true;
  }
  bool String() {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      if (escaped == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
            return false;
          }
        }
      } else if (std::strchr("\"\\/bfnrt", escaped) == nullptr) {
        return false;
      }
    }
    return false;
  }
  bool Value(int depth) {
    if (depth > 8) return false;
    Space();
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': {
        ++at_;
        if (Take('}')) return true;
        do {
          if (!String() || !Take(':') || !Value(depth + 1)) return false;
        } while (Take(','));
        return Take('}');
      }
      case '[': {
        ++at_;
        if (Take(']')) return true;
        do {
          if (!Value(depth + 1)) return false;
        } while (Take(','));
        return Take(']');
      }
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Every line a comment of the format or "name value", the name of [a-z_], the value a number or
// one of the format's words for the others.
bool ExpositionLines(std::string_view body) {
  if (body.empty() || body.back() != '\n') return false;
  while (!body.empty()) {
    const size_t end = body.find('\n');
    const std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) continue;
    const size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos) return false;
    for (char c : line.substr(0, space)) {
      if (!(c == '_' || (c >= 'a' && c <= 'z'))) return false;
    }
    const std::string value(line.substr(space + 1));
    if (value == "NaN" || value == "+Inf" || value == "-Inf") continue;
    char* parsed_end = nullptr;
    std::strtod(value.c_str(), &parsed_end);
    if (value.empty() || parsed_end != value.c_str() + value.size() ||
        value.find_first_of("nN") != std::string::npos) {
      return false;
    }
  }
  return true;
}

double AnyDouble(FuzzedDataProvider& input) {
  // Raw bits now and then: NaN, the infinities and subnormals as well as plain rates.
  if (input.ConsumeBool()) {
    const uint64_t bits = input.ConsumeIntegral<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  return input.ConsumeFloatingPointInRange<double>(-1e6, 1e9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CounterState state;
  state.jpg_file_name = "request-fuzz-absent.jpg";  // a request for it gets nothing
  state.banner = input.ConsumeRandomLengthString(80);
  const std::string stamp = input.ConsumeRandomLengthString(30);
  const uint32_t entries = input.ConsumeIntegralInRange<uint32_t>(0, 300);
  state.history = CountHistory::Allocate(entries);
  for (uint32_t i = 0; i < entries && input.remaining_bytes() > 0 && input.ConsumeBool(); ++i) {
    state.history.Store(i, input.ConsumeIntegral<uint32_t>());
  }
  state.iteration = input.ConsumeIntegralInRange<uint32_t>(0, entries + 2);
  state.repeat = input.ConsumeBool() ? FOREVER_REPEAT : input.ConsumeIntegral<uint32_t>();
  state.sampletime = input.ConsumeIntegral<uint32_t>();
  state.current_cpm = AnyDouble(input);
  state.dose.latest.usvh = AnyDouble(input);
  state.dose.latest.mrhr = AnyDouble(input);
  state.dose.latest.average_cpm = AnyDouble(input);
  state.dose.latest.average_usvh = AnyDouble(input);
  state.dose.latest.saturated = input.ConsumeBool();
  state.dose.since_zero_usv = AnyDouble(input);
  state.dose.since_start_usv = AnyDouble(input);
  if (input.ConsumeBool()) state.dose.alarm.Update(2.0, false, 1.0, 1);
  state.pulses_total = input.ConsumeIntegral<uint64_t>();
  state.periods_total = input.ConsumeIntegral<uint64_t>();
  state.run_going = input.ConsumeBool();
  state.program_start_ms = input.ConsumeIntegral<int64_t>();
  const std::string received = input.ConsumeRemainingBytesAsString();

  std::vector<char> buffer(4096);
  AnswerScratch scratch;
  const std::string first(AnswerRequest(received, state, buffer, scratch, stamp));
  const std::string second(AnswerRequest(received, state, buffer, scratch, stamp));
  Check(first == second);

  const std::string_view response = first;
  const std::string_view header_end = "\r\n\r\n";
  const std::string_view body = response.substr(
      std::min(response.size(), response.find(header_end) == std::string_view::npos
                                    ? response.size()
                                    : response.find(header_end) + header_end.size()));
  switch (ClassifyRequest(received, state.jpg_file_name)) {
    case RequestKind::kNothing:
    case RequestKind::kPicture:  // no such file
      Check(response.empty());
      break;
    case RequestKind::kPage:
      Check(response.starts_with(kPageHeader) && response.ends_with("\n</html>\n"));
      break;
    case RequestKind::kMetrics:
      Check(response.starts_with(kMetricsHeader) && ExpositionLines(body));
      break;
    case RequestKind::kStatusJson:
      Check(response.starts_with(kJsonHeader) && JsonCheck(body).Whole());
      break;
  }
  // A request that starts with a zero byte is no request.
  if (!received.empty() && received[0] == '\0') Check(response.empty());
  return 0;
}
