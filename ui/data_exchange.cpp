// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "ui/data_exchange.h"

#include <algorithm>

#include "core/decimal_number.h"
#include "core/text_format.h"

namespace {

// Only the first 31 characters of a field are read for a number.
constexpr size_t kNumberTextLimit = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text is cut to kNumberTextLimit characters before blanks are stripped, so leading blanks
// count toward the 31 and anything after them is never seen. A field of ten blanks followed by 25
// digits is therefore read as only its first 21 digits.
std::string_view Trimmed(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kNumberTextLimit));
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// A leading minus is refused outright rather than read as a sign, and one plus sign is skipped.
// The digits are summed in 64 bits. Any character after the digits, or no digits at all, fails.
std::optional<uint32_t> ParseUnsigned(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || text.front() == '-') return std::nullopt;
  const char first = text.front();
  size_t i = first == '+' ? 1 : 0;
  const size_t digits_start = i;
  uint64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Pinning the value at UINT32_MAX + 1 keeps the next step at most (2^32)*10 + 9, well inside
    // 64 bits, so even 31 digits cannot wrap. The return turns the pinned value into 4294967295.
    if (value > UINT32_MAX) value = uint64_t{UINT32_MAX} + 1;  // saturates below
  }
  if (i == digits_start || i != text.size()) return std::nullopt;
  // Zero is taken only from text that begins with the digit 0: "0" and "00" parse, but "+0" does
  // not.
  if (value == 0 && first != '0') return std::nullopt;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

std::optional<double> ParseFloat(std::string_view text) {
  text = Trimmed(text);
  const size_t length = DecimalNumberLength(text);
  if (length == 0 || length != text.size()) return std::nullopt;
  const double value = DecimalNumberValue(text);
  // A zero result needs text that begins with the digit 0, so "-0" and "+0.0" are refused while
  // "0.0" is taken.
  if (value == 0.0 && text.front() != '0') return std::nullopt;
  return value;
}

std::string FormatFloat(double value) { return StringPrintf("%.*g", 15, value); }

std::string PositiveIntegerMessage() { return "Please enter a positive integer."; }

std::string IntegerRangeMessage(uint32_t min, uint32_t max) {
  return StringPrintf("Please enter an integer between %lu and %lu.",
                      static_cast<unsigned long>(min), static_cast<unsigned long>(max));
}

std::string NumberMessage() { return "Please enter a number."; }

std::string NumberRangeMessage(double min, double max) {
  return StringPrintf("Please enter a number between %.*g and %.*g.", 15, min, 15, max);
}

// Setting failed_id_ is what makes every later save call in this exchange skip, and the bound
// value is left as it was.
void DataExchange::Fail(int id, ExchangeField& field, const std::string& message) {
  failed_id_ = id;
  messages_.Warning(message);
  field.FocusAndSelectAll();
}

// Loading writes the value and never fails, even after an earlier failure. Saving parses first and
// then checks the range, and only a number that passes both replaces `value`.
void DataExchange::Unsigned(int id, ExchangeField& field, uint32_t& value, Range<uint32_t> range) {
  if (direction_ == Direction::kLoad) {
    field.SetText(StringPrintf("%u", value));
    return;
  }
  if (Skipping()) return;
  const std::optional<uint32_t> parsed = ParseUnsigned(field.Text());
  if (!parsed) return Fail(id, field, PositiveIntegerMessage());
  if (!range.Contains(*parsed)) return Fail(id, field, IntegerRangeMessage(range.min, range.max));
  value = *parsed;
}

void DataExchange::Float(int id, ExchangeField& field, double& value, Range<double> range) {
  if (direction_ == Direction::kLoad) {
    field.SetText(FormatFloat(value));
    return;
  }
  if (Skipping()) return;
  const std::optional<double> parsed = ParseFloat(field.Text());
  if (!parsed) return Fail(id, field, NumberMessage());
  // NaN cannot come from the parser; an infinity fails the range like any large number.
  if (!range.Contains(*parsed)) {
    return Fail(id, field, NumberRangeMessage(range.min, range.max));
  }
  value = *parsed;
}

void DataExchange::Text(ExchangeField& field, std::string& value) {
  if (direction_ == Direction::kLoad) {
    field.SetText(value);
  } else if (!Skipping()) {
    value = field.Text();
  }
}

void DataExchange::Check(ExchangeCheck& box, int32_t& value) {
  if (direction_ == Direction::kLoad) {
    // A stored state outside 0..2 is reset to 0 in `value` itself before it is shown, so a 5
    // becomes unchecked.
    if (value < 0 || value > 2) value = 0;
    box.SetState(value);
  } else if (!Skipping()) {
    value = box.State();
  }
}
