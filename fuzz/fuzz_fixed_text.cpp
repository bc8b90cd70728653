// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// fixedText over arbitrary doubles, precisions and decimals: never crashes, and the text is
// always one of the documented shapes with a bounded length.
#include "display/FixedText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Accepts an optional minus, at least one digit and, when decimals is above zero, a comma followed
// by exactly that many digits. For 2 decimals "-12,50" passes, while "12," and ",50" fail; for 0
// the text must end with the integer digits.
bool plainShape(const std::string& t, int decimals) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == intStart) return false;
    if (decimals == 0) return i == t.size();
    if (i >= t.size() || t[i] != ',') return false;
    ++i;
    std::size_t frac = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++frac;
    }
    return i == t.size() && frac == static_cast<std::size_t>(decimals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double) + 2) return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    // The remainder keeps the sign of the byte, so both numbers run from -23 to 23: 0xFF gives -1,
    // and 0x80, which is -128, gives -8.
    const int precision = static_cast<std::int8_t>(data[sizeof(double)]) % 24;
    const int decimals = static_cast<std::int8_t>(data[sizeof(double) + 1]) % 24;

    const std::string t = vrx::fixedText(value, precision, decimals, ",");
    if (t.empty() || t.size() > 400) std::abort();
    // Text that isNumberText refuses, or that holds an exponent, has met only the length check
    // above.
    if (!vrx::isNumberText(t)) return 0;
    if (t.find('E') != std::string::npos) return 0;
    // A negative decimals is expected to print like 0, with no comma.
    if (!plainShape(t, decimals < 0 ? 0 : decimals)) std::abort();
    return 0;
}
