// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/IniText.h"

#include <set>

namespace vrx {

namespace {

// Scans settings text line by line over views of the caller's bytes, without building a parsed
// form. firstIniFault checks the bytes of a line before its shape, so a control byte is reported
// ahead of bad UTF-8, and that ahead of a syntax fault. firstRepeatedIniKey splits lines the same
// way but passes over what it cannot read instead of reporting it.
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t follow = 0;
        unsigned long code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            code = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        // A sequence takes follow + 1 bytes: with follow 2 and two bytes left, 2 <= 2 refuses it,
        // which also keeps s[i + k] below in range.
        if (s.size() - i <= follow) return false;  // cut short
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static constexpr unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below smallest[1] = 0x80, and are refused as an overlong
        // form.
        if (code < smallest[follow] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += follow + 1;
    }
    return true;
}

std::string_view trimmed(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<IniFault> firstIniFault(std::string_view text) {
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // Drops the line with its newline, or all that is left when the last line has none, so the
        // loop always ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const auto c = static_cast<unsigned char>(raw[i]);
            // A tab is a blank, a CR ends a line written on Windows. DEL is no damage: Qt
            // writes it as it is in a value (the other control bytes as \x escapes).
            if (c == '\t' || (c == '\r' && i + 1 == raw.size())) continue;
            if (c < 0x20) {
                static constexpr char hex[] = "0123456789ABCDEF";
                return IniFault{number, std::string("it holds the control byte 0x") + hex[c >> 4] + hex[c & 0xF]};
            }
        }
        if (!isUtf8(raw)) return IniFault{number, "it is not UTF-8 text"};
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // The shortest section that passes is "[a]"; an empty "[]" is refused as well.
            if (line.size() < 3 || line.back() != ']') return IniFault{number, "a [section] is not closed"};
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || trimmed(line.substr(0, eq)).empty())
            return IniFault{number, "it is no key=value, [section] or comment"};
    }
    return std::nullopt;
}

bool isWholeIniText(std::string_view text) { return !firstIniFault(text); }

std::string visibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up pass unchanged, so UTF-8 letters stay readable; 0x1B becomes \x1B.
        if (c < 0x20 || c == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string firstRepeatedIniKey(std::string_view text, std::string_view group) {
    // The views point into text, which outlives the set; only the key returned is copied.
    std::set<std::string_view> seen;
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Each section line decides anew, so a group given in several parts shares one set.
            // The name must match exactly: "[ a ]" is not group "a", and an unclosed bracket
            // leaves the group.
            inGroup = line.size() >= 2 && line.back() == ']' && line.substr(1, line.size() - 2) == group;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inGroup || eq == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, eq));
        // Keys compare byte by byte after trimming, so "Key" and "key" count as two.
        if (!seen.insert(key).second) return std::string(key);
    }
    return {};
}

}  // namespace vrx
