// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "core/counter_state.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/text_format.h"

uint32_t IntegerMean(uint32_t sum, uint64_t entries) {
  // A history holds fewer than 2^32 entries, so the count fits the 32-bit division.
  return entries == 0 ? 0 : sum / static_cast<uint32_t>(entries);
}

uint32_t MeanOf(std::span<const uint32_t> counts) {
  uint32_t sum = 0;  // wraps like the 32-bit sum it stands for
  for (uint32_t c : counts) sum += c;
  return IntegerMean(sum, counts.size());
}

uint32_t MaxOf(std::span<const uint32_t> counts) {
  uint32_t largest = 0;
  for (uint32_t c : counts) largest = std::max(largest, c);
  return largest;
}

uint32_t MeanCounts(const CountHistory& history, uint64_t n) {
  // The divisor is the count asked for, as long as the history holds that many; a shorter
  // history is averaged over what it holds. The history keeps the sum, so a period does not
  // add up the whole window again.
  const uint64_t entries = std::min(n, history.size());
  return IntegerMean(entries == 0 ? 0 : history.Sum(entries), entries);
}

uint64_t SumCounts(const CountHistory& history, uint64_t n) { return history.TotalOf(n); }

uint32_t MaxCounts(const CountHistory& history, uint64_t n) { return MaxOf(history.First(n)); }

size_t FormatTimeStamp(std::time_t when, char (&out)[kTimeStampRoom]) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  const int length =
      std::snprintf(out, sizeof out, "%s %s %02d %02d:%02d:%02d %04d\n", kDays[local.tm_wday % 7],
                    kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec, local.tm_year + 1900);
  if (length < 0) return 0;
  return std::min(static_cast<size_t>(length), sizeof out - 1);
}

std::string TimeStamp(std::time_t when) {
  char text[kTimeStampRoom];
  return std::string(text, FormatTimeStamp(when, text));
}

std::string TimeStamp() { return TimeStamp(std::time(nullptr)); }
