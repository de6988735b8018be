// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "core/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string StringPrintf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  // The first pass formats into a 256-byte stack buffer; vsnprintf returns the full length needed,
  // not counting the terminator.
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, needed);
  // For a longer result, for example 300 characters, the string is sized to 300 and the va_list is
  // restarted, because the first pass consumed it.
  std::string text(static_cast<size_t>(needed), '\0');
  va_start(args, format);
  // size()+1 lets vsnprintf write its terminator into the string's own trailing null.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

void StringAppendF(std::string& text, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) return;
  if (static_cast<size_t>(needed) < sizeof small) {
    text.append(small, static_cast<size_t>(needed));
    return;
  }
  const size_t start = text.size();
  // The string grows by needed bytes and the text is written at its old end; needed+1 leaves room
  // for the terminator.
  text.resize(start + static_cast<size_t>(needed));
  va_start(args, format);
  std::vsnprintf(text.data() + start, static_cast<size_t>(needed) + 1, format, args);
  va_end(args);
}
