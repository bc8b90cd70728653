// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/FixedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vrx {

namespace {

// A non-negative decimal number as a digit string and the power of ten of its first digit:
// value = 0.d1 d2 d3 ... x 10^(exponent + 1). An empty digit string is zero.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal shortestDecimal(double magnitude) {
    Decimal d;
    if (magnitude == 0.0) return d;
    char buf[64];
    // Shortest round-trip scientific form, e.g. "2.675e+00".
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') d.digits.push_back(c);
    const std::string_view exp = text.substr(e + 1);
    const char* first = exp.data();
    if (*first == '+') ++first;
    std::from_chars(first, exp.data() + exp.size(), d.exponent);
    return d;
}

// Keeps the digits down to the position 10^-keepDecimals, rounding half away from zero (the
// digits are a magnitude, so "up" is away from zero). May carry into a new leading digit.
void roundAt(Decimal& d, int keepDecimals) {
    const long keep = static_cast<long>(d.exponent) + 1 + keepDecimals;  // digits to keep
    if (keep >= static_cast<long>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        std::size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') {
            d.digits[i - 1] = '0';
            --i;
        }
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[i - 1];
        }
    }
    const auto nonZero = d.digits.find_last_not_of('0');
    if (nonZero == std::string::npos)
        d.digits.clear();
    else
        d.digits.resize(nonZero + 1);
}

char digitAt(const Decimal& d, int position) {
    const long index = static_cast<long>(d.exponent) - position;
    if (index < 0 || index >= static_cast<long>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

std::string scientific(Decimal d, bool negative, int precision, std::string_view sep) {
    roundAt(d, precision - 1 - d.exponent);
    std::string out = negative ? "-" : "";
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
        out += sep;
        out.append(d.digits, 1);
    }
    out.push_back('E');
    out += std::to_string(d.exponent);
    return out;
}

}  // namespace

std::string fixedText(double value, int precision, int decimals, std::string_view decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Past 400 digits a double has nothing left to show; the clamp keeps the arithmetic small.
    precision = std::clamp(precision, 1, 400);
    decimals = std::max(decimals, 0);

    const bool negative = std::signbit(value);
    const Decimal exact = shortestDecimal(std::fabs(value));
    Decimal d = exact;
    if (!d.digits.empty()) roundAt(d, std::min(decimals, precision - 1 - d.exponent));

    if (d.digits.empty()) {
        std::string zero = "0";
        if (decimals > 0) {
            zero += decimalSeparator;
            zero.append(static_cast<std::size_t>(decimals), '0');
        }
        return zero;
    }
    if (d.exponent + 1 > precision) return scientific(exact, negative, precision, decimalSeparator);

    std::string out = negative ? "-" : "";
    for (int p = std::max(d.exponent, 0); p >= 0; --p) out.push_back(digitAt(d, p));
    if (decimals > 0) {
        out += decimalSeparator;
        for (int p = -1; p >= -decimals; --p) out.push_back(digitAt(d, p));
    }
    return out;
}

bool isNumberText(std::string_view text) { return text != "NAN" && text != "INF" && text != "-INF"; }

}  // namespace vrx
