// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Blipcount developers
#pragma once

#include <cstddef>
#include <string_view>

// The decimal number that the settings file and the windows' fields take: an optional sign,
// digits with an optional point and fraction (at least one digit in all), and an optional
// exponent, which counts only when a digit follows its 'e' or its sign ("1e" is the number 1
// followed by a stray 'e'). No blanks, no hexadecimal, no infinity or NaN words.

// The length of the number at the start of `text`; 0 when none stands there.
size_t DecimalNumberLength(std::string_view text);

// The value of `number`, the whole of which is a number of that form, as the C library reads
// it: too large is an infinity, too small is 0, both with the number's sign.
double DecimalNumberValue(std::string_view number);
