// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#include "core/decimal_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace {

// The grammar both readers of numbers share: where a number at the start of a text ends.
TEST(DecimalNumber, LengthOfTheNumberAtTheStart) {
  const struct {
    std::string_view text;
    size_t length;
  } cases[] = {
      {"", 0},      {"+", 0},         {"-.", 0},    {".", 0},    {"e5", 0},  {" 1", 0},
      {"7", 1},     {"-12.5x", 5},    {"+.5", 3},   {"5.", 2},   {"1e", 1},  {"1e+", 1},
      {"1E-3 ", 4}, {"2.5e+10e3", 7}, {"1.2.3", 3}, {"0x10", 1}, {"inf", 0}, {"-0", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalNumberLength(c.text), c.length) << c.text;
}

TEST(DecimalNumber, ValueAsTheCLibraryReadsIt) {
  EXPECT_EQ(DecimalNumberValue("+123.5"), 123.5);
  EXPECT_EQ(DecimalNumberValue("-2e3"), -2000.0);
  EXPECT_EQ(DecimalNumberValue(".25"), 0.25);
  EXPECT_EQ(DecimalNumberValue("1e999"), INFINITY);
  EXPECT_EQ(DecimalNumberValue("-1e999"), -INFINITY);
  EXPECT_EQ(DecimalNumberValue("1e-999"), 0.0);
  EXPECT_TRUE(std::signbit(DecimalNumberValue("-1e-999")));
}

}  // namespace
