// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
// The windows' number fields over any text. The first byte picks the field, the rest is what
// the user typed. Checked: no crash, no sanitizer report; a value the exchange accepts is the
// parser's number and lies in the field's range; a refused one leaves the value as it was; the
// text the window then shows for the value is accepted again as the same value; and the
// settings file writes and reads the value back unchanged, in its range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/counter_state.h"
#include "core/limits.h"
#include "files/settings_file.h"
#include "ui/data_exchange.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class TextField : public ExchangeField {
 public:
  explicit TextField(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }
  void FocusAndSelectAll() override {}

 private:
  std::string text_;
};

class Silent : public MessageSink {
 public:
  void Warning(const std::string&) override {}
};

// The whole-number fields of the main window and the Options dialog, each with its line of the
// settings file.
struct UnsignedField {
  Range<uint32_t> range;
  uint32_t CounterState::*setting;
};
constexpr UnsignedField kUnsignedFields[] = {
    {kThresholdRange, &CounterState::threshold},
    {kSampleTimeRange, &CounterState::sampletime},
    {kRepeatRange, &CounterState::repeat},
    {kWebPortRange, &CounterState::webport},
    {kScrollWidthRange, &CounterState::scrollwidth},
    {kTicksPerMinuteRange, &CounterState::timingticksperminute},
};
constexpr size_t kFields = std::size(kUnsignedFields) + 1;  // and the sensitivity

// A value of the previous accepted kind, so that a refusal is seen to keep it.
constexpr uint32_t kBefore = 7;
constexpr double kScaleBefore = 600.0;

void FuzzUnsigned(const UnsignedField& field, const std::string& text) {
  Silent silent;
  TextField typed(text);
  uint32_t value = kBefore;
  DataExchange save(DataExchange::Direction::kSave, silent);
  save.Unsigned(1, typed, value, field.range);
  const std::optional<uint32_t> parsed = ParseUnsigned(text);
  Check(save.ok() == (parsed && field.range.Contains(*parsed)));
  if (!save.ok()) {
    Check(value == kBefore);
    return;
  }
  Check(value == *parsed && field.range.Contains(value));

  // Shown again (after a restart, or the next time the window loads its fields) and saved.
  TextField shown("");
  DataExchange load(DataExchange::Direction::kLoad, silent);
  uint32_t stored = value;
  load.Unsigned(1, shown, stored, field.range);
  uint32_t again = kBefore;
  DataExchange resave(DataExchange::Direction::kSave, silent);
  resave.Unsigned(1, shown, again, field.range);
  Check(resave.ok() && again == value);

  // Through blipcount.ini.
  CounterState written;
  written.*field.setting = value;
  CounterState read;
  ParseSettings(read, FormatSettings(written));
  Check(read.*field.setting == value);
}

void FuzzScale(const std::string& text) {
  Silent silent;
  TextField typed(text);
  double value = kScaleBefore;
  DataExchange save(DataExchange::Direction::kSave, silent);
  save.Float(1, typed, value, kScaleRange);
  const std::optional<double> parsed = ParseFloat(text);
  Check(save.ok() == (parsed && kScaleRange.Contains(*parsed)));
  if (!save.ok()) {
    Check(value == kScaleBefore);
    return;
  }
  Check(value == *parsed && kScaleRange.Contains(value));

  // The window keeps the sensitivity as the state's 32-bit float; what it shows of that float
  // must be accepted again, in range.
  const float stored = StoredScale(value);
  Check(kScaleRange.Contains(static_cast<double>(stored)));
  TextField shown("");
  double shown_value = static_cast<double>(stored);
  DataExchange load(DataExchange::Direction::kLoad, silent);
  load.Float(1, shown, shown_value, kScaleRange);
  double again = kScaleBefore;
  DataExchange resave(DataExchange::Direction::kSave, silent);
  resave.Float(1, shown, again, kScaleRange);
  Check(resave.ok() && StoredScale(again) == stored);

  // Through blipcount.ini ("%f": six decimals, which a float below 8 may carry more finely).
  CounterState written;
  written.scale = stored;
  CounterState read;
  read.scale = 0.0f;
  ParseSettings(read, FormatSettings(written));
  Check(kScaleRange.Contains(static_cast<double>(read.scale)));
  Check(std::fabs(static_cast<double>(read.scale) - static_cast<double>(stored)) <=
        1e-6 * std::fmax(1.0, static_cast<double>(stored)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t which = data[0] % kFields;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (which < std::size(kUnsignedFields)) {
    FuzzUnsigned(kUnsignedFields[which], text);
  } else {
    FuzzScale(text);
  }
  return 0;
}
