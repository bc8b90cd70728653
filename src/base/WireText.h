// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text as the meter and the setup files carry it: 8-bit, numbers always with the period as
// the decimal point whatever the locale (never the C library's locale-bound parsers).
//
// Two grammars:
//   decimal  an optional sign, digits with an optional "." and fraction (at least one digit
//            in all), an optional exponent ("e" or "E", optional sign, digits). No "inf",
//            "nan" or hex forms. A value beyond the largest double ("1e400") does not
//            convert; one below the smallest ("1e-400") is zero.
//   whole    an optional sign and digits, within 32 bits.
// Setup-line fields are parsed exactly as they stand; wire replies first lose the blanks and
// control characters at both ends.

#include <cstdint>
#include <string_view>

namespace vrx {

// Blanks and control characters (bytes up to 0x20, and 0x7F) trimmed from both ends.
std::string_view trimBlanks(std::string_view text);
// Protocol words ("OK", "GET", "sensor", configuration keys) compare ignoring ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The decimal grammar on the text exactly as it stands (no blanks trimmed). False leaves
// value unchanged.
bool parseDecimal(std::string_view text, double& value);

// Wire numbers: trimmed, then the decimal or whole grammar.
bool parseWireDecimal(std::string_view text, double& value);
bool parseWireWhole(std::string_view text, std::int32_t& value);

}  // namespace vrx
