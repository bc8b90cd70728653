// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule by which numbers become text for the readouts, the offset field and the log.

#include <string>
#include <string_view>

namespace vrx {

// `value` rounded to `precision` significant digits or to `decimals` digits after the
// separator, whichever leaves fewer digits, halves away from zero; then written with a minus
// sign when negative, the integer digits (at least one), `decimalSeparator` and exactly
// `decimals` digits (none and no separator when `decimals` is 0). No thousands separators.
//
// Contract:
// - Rounding works on the shortest decimal text that reads back as the same double, i.e. on
//   the number as a person reads it: 2.675 with 2 decimals gives 2.68 and 0.125 gives 0.13,
//   although neither is exact in binary.
// - When the rounded integer part has more than `precision` digits the text is scientific:
//   the mantissa to `precision` significant digits without trailing zeros, "E", and the
//   exponent ("-1.2346E5", "1E10"). Callers that must not show that test for 'E'.
// - A value that rounds to zero has no minus sign ("-0.001" with 2 decimals gives "0.00").
// - Not a number gives "NAN", infinities "INF" and "-INF". They contain no 'E'; the readouts
//   check for them with isNumberText and show their blank text instead.
// - A precision below 1 counts as 1, negative decimals as 0.
std::string fixedText(double value, int precision, int decimals, std::string_view decimalSeparator);

// False for the texts fixedText gives for NaN and the infinities.
bool isNumberText(std::string_view text);

}  // namespace vrx
