// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

// Numbers for /metrics and /status.json, appended without allocating while the text has room.
// A rate is written in its shortest form that reads back as the same double.

inline void AppendInteger(std::string& text, uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<size_t>(end - digits));
}

// A finite value only; the callers decide what stands for the others.
inline void AppendFinite(std::string& text, double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, static_cast<size_t>(end - digits));
}
