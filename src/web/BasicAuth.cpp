// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/BasicAuth.h"

#include <cstddef>
#include <cstdint>

namespace vrx::web {

namespace {

// Gives the 6-bit value of a Base64 character and -1 for any other, '=' included, so base64Decode
// has to deal with padding before it calls this.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool constantTimeEqual(std::string_view a, std::string_view b) {
    // Every byte of the longer text is visited; a length difference counts like a byte's.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    // The length has to count by itself, because the loop reads missing bytes as 0: "a" and "a"
    // followed by a NUL would otherwise compare equal.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding may stand only in the last two places of the last group; a '=' elsewhere is
            // refused below.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return false;  // data after padding
            v[k] = sextet(c);
            if (v[k] < 0) return false;
        }
        // Four sextets make 24 bits, and each '=' drops one byte from the end. "TWE=" gives 19,
        // 22, 4 and 0, so bits is 0x4D6100; pad is 1 and only "Ma" is stored.
        const std::uint32_t bits = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<char>(bits >> 16 & 0xff));
        if (pad < 2) out.push_back(static_cast<char>(bits >> 8 & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(bits & 0xff));
    }
    return true;
}

bool basicAuthAccepts(std::string_view authorization, std::string_view password) {
    if (!startsWithNoCase(authorization, "basic ")) return false;
    std::string_view token = authorization.substr(6);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    std::string decoded;
    if (!base64Decode(token, decoded)) return false;
    // The first colon ends the user name, so a password may hold colons itself: "user:a:b" carries
    // "a:b". An empty token decodes to an empty text and is refused here.
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    return constantTimeEqual(std::string_view(decoded).substr(colon + 1), password);
}

}  // namespace vrx::web
