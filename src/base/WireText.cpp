// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/WireText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vrx {

namespace {
// Compares, trims and parses ASCII text without consulting the locale. The two wire parsers trim
// blanks first and then demand that the whole rest is a number, while parseDecimal accepts no
// blanks itself. Each parser writes its output only on success, so the caller's earlier value
// survives a refusal.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    auto blank = [](char c) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass the test below as a
        // blank.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool parseWireDecimal(std::string_view text, double& value) {
    double v = 0.0;
    if (!parseDecimal(trimBlanks(text), v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parseWireWhole(std::string_view text, std::int32_t& value) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checked at each digit so that a long run of digits cannot overflow v. Exactly 2147483648
        // passes, because with a minus sign it is the smallest 32-bit value; without one the range
        // check after the loop refuses it.
        if (v > std::int64_t{1} << 31) return false;  // past any 32-bit value
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool parseDecimal(std::string_view text, double& value) {
    // Check the grammar first: from_chars also takes "inf", "nan" and rejects a leading "+".
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    // Decimal magnitude of the mantissa's first non-zero digit, to tell an underflow from
    // an overflow when the value is out of a double's range.
    long magnitude = 0;
    bool nonZero = false;
    while (i < n && isDigit(text[i])) {
        if (text[i] != '0') nonZero = true;
        // Leading zeros do not count: 250 and 00250 both give 3.
        if (nonZero) ++magnitude;
        ++i, ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            if (text[i] != '0') nonZero = true;
            // Each zero between the point and the first non-zero digit takes one off: 0.5 gives 0
            // and 0.004 gives -2.
            if (!nonZero) --magnitude;
            ++i, ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        std::size_t expDigits = 0;
        long exponent = 0;
        while (i < n && isDigit(text[i])) {
            // Stops growing at seven digits, which keeps the long from overflowing; the remaining
            // digits are still consumed, so the text counts as well formed.
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i, ++expDigits;
        }
        if (expDigits == 0) return false;
        magnitude += expNegative ? -exponent : exponent;
    }
    if (i != n) return false;

    double parsed = 0.0;
    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + n;
    const auto res = std::from_chars(first, last, parsed, std::chars_format::general);
    // from_chars reports the same error for too small and too large, so the sign of magnitude
    // decides: 1e-400 gives 1 - 400 = -399 and becomes zero, 1e400 gives 401 and is refused.
    if (res.ec == std::errc::result_out_of_range && res.ptr == last && magnitude < 0) {
        parsed = 0.0;  // below the smallest double: its nearest double is zero
    } else if (res.ec != std::errc() || res.ptr != last) {
        return false;  // beyond the largest double: no double to give
    }
    // The sign was skipped before from_chars ran, so it is put back here; -1e-400 ends as negative
    // zero.
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace vrx
