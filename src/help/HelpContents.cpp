// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/HelpContents.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace vrx {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are folded. The size test must come first, because std::equal reads as many
// characters of b as a has.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Writes one code point as one to four UTF-8 bytes. For example, 181 (0xB5) falls in the two-byte
// range: 0xC0 | 2 gives C2, and 0x80 | 0x35 gives B5.
void appendUtf8(std::string& out, std::uint32_t cp) {
    // Zero, surrogates and values past the end of Unicode have no usable UTF-8 form here, so the
    // replacement character stands in for them.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Both views point into the text being parsed and hold it as written: references are still
// undecoded, and the text must outlive the tag.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// One tag: its lower-cased name (with a leading '/' for an end tag) and its attributes.
struct Tag {
    std::string name;
    std::vector<Attribute> attributes;

    // The first attribute of that name wins. One written without a value gives an empty view;
    // nullopt means it is absent.
    std::optional<std::string_view> attribute(std::string_view key) const {
        for (const Attribute& a : attributes)
            if (equalsNoCase(a.name, key)) return a.value;
        return std::nullopt;
    }
};

// Reads the tag whose '<' is at text[pos]; returns the position after its '>', or npos if the
// tag is not closed before the end of the text.
std::size_t readTag(std::string_view text, std::size_t pos, Tag& tag) {
    // The caller passes the same Tag for each call, so what the previous tag left must go first.
    tag.name.clear();
    tag.attributes.clear();
    std::size_t i = pos + 1;
    const std::size_t n = text.size();
    // Captures i by reference, so "first character" follows the scan. A '/' there belongs to the
    // name ("/ul"), while a later one ends it ("br/" gives "br").
    auto nameEnd = [&](std::size_t j) {
        while (j < n && !isSpace(text[j]) && text[j] != '>' && text[j] != '=' && !(text[j] == '/' && j > i)) ++j;
        return j;
    };
    std::size_t j = nameEnd(i);
    for (std::size_t k = i; k < j; ++k) tag.name.push_back(lower(text[k]));
    i = j;
    while (i < n) {
        while (i < n && (isSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= n) break;
        if (text[i] == '>') return i + 1;
        j = nameEnd(i);
        if (j == i) ++j;  // a stray '=': skip it
        Attribute attr{text.substr(i, j - i), {}};
        i = j;
        while (i < n && isSpace(text[i])) ++i;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isSpace(text[i])) ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                // A quoted value runs to the same quote character, so it may hold '>', blanks or
                // the other kind of quote. Without a closing quote the whole tag counts as
                // unclosed.
                const char quote = text[i++];
                const std::size_t close = text.find(quote, i);
                if (close == std::string_view::npos) return std::string_view::npos;
                attr.value = text.substr(i, close - i);
                i = close + 1;
            } else {
                // An unquoted value stops only at white space or '>', so a path such as a/b.html
                // keeps its slash.
                j = i;
                while (j < n && !isSpace(text[j]) && text[j] != '>') ++j;
                attr.value = text.substr(i, j - i);
                i = j;
            }
        }
        tag.attributes.push_back(attr);
    }
    return std::string_view::npos;
}

}  // namespace

// Works in one pass and never looks at its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<".
std::string decodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t semi = c == '&' ? text.find(';', i) : std::string_view::npos;
        // References are short; a far-away ';' means this '&' is just a character.
        if (semi == std::string_view::npos || semi - i > 10) {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool known = true;
        if (ref == "amp") {
            out.push_back('&');
        } else if (ref == "lt") {
            out.push_back('<');
        } else if (ref == "gt") {
            out.push_back('>');
        } else if (ref == "quot") {
            out.push_back('"');
        } else if (ref == "apos") {
            out.push_back('\'');
        } else if (ref == "nbsp") {
            appendUtf8(out, 0xA0);
        } else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // from_chars stops at the first character that is no digit, so the end must be checked
            // too: "&#12a;" is kept as written, as is "&#x;" with no digits.
            known = ec == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
            if (known) appendUtf8(out, cp);
        } else {
            known = false;
        }
        // For an unknown reference only the '&' is copied and the scan goes on right behind it, so
        // a real one further on is still found: "&x&amp;" gives "&x&".
        if (known) {
            i = semi + 1;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// A single pass over the tags; text between them is ignored. List tags move the depth, a sitemap
// object starts a pending topic, its params fill it, and the object's end tag adds it to the
// result.
std::vector<HelpTopic> parseHelpContents(std::string_view hhc) {
    std::vector<HelpTopic> topics;
    int listDepth = 0;  // open <UL> lists
    bool inObject = false;
    HelpTopic pending;
    bool haveName = false;
    bool haveLocal = false;
    Tag tag;

    std::size_t pos = 0;
    while ((pos = hhc.find('<', pos)) != std::string_view::npos) {
        // Comments are passed over before readTag sees them, as it would stop at the first '>'
        // inside and let commented-out tags count. An unclosed comment or tag ends the parse, and
        // the topics found so far are kept.
        if (hhc.substr(pos, 4) == "<!--") {
            const std::size_t end = hhc.find("-->", pos + 4);
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        const std::size_t next = readTag(hhc, pos, tag);
        if (next == std::string_view::npos) break;
        pos = next;

        if (tag.name == "ul") {
            ++listDepth;
        } else if (tag.name == "/ul") {
            // A surplus end tag must not take the count below zero, or the lists after it would
            // come out too shallow.
            if (listDepth > 0) --listDepth;
        } else if (tag.name == "object") {
            const auto type = tag.attribute("type");
            // Params of an object of another type are ignored. A new object also discards a
            // pending topic whose end tag never came.
            inObject = type && equalsNoCase(*type, "text/sitemap");
            pending = HelpTopic{};
            haveName = haveLocal = false;
        } else if (tag.name == "param" && inObject) {
            const auto name = tag.attribute("name");
            const auto value = tag.attribute("value");
            if (!name || !value) continue;
            // An entry may carry several names and pages (merged topics): the first counts.
            if (equalsNoCase(*name, "Name") && !haveName) {
                pending.name = decodeHtmlEntities(*value);
                haveName = true;
            } else if (equalsNoCase(*name, "Local") && !haveLocal) {
                pending.local = decodeHtmlEntities(*value);
                haveLocal = true;
            }
        } else if (tag.name == "/object" && inObject) {
            inObject = false;
            // A name is required, a page is not: an entry without one is a heading.
            if (!haveName || pending.name.empty()) continue;
            // The outermost list is depth 0, hence the minus one; an object outside any list would
            // give -1 and is raised to 0.
            int depth = std::clamp(listDepth - 1, 0, maxHelpTopicDepth);
            // Skipped levels are closed up. After a topic of depth 0, one inside four open lists
            // asks for 3 but gets 1. The first topic gets 0. THelpViewer::fillContents relies on
            // this.
            const int deepest = topics.empty() ? 0 : topics.back().depth + 1;
            pending.depth = std::min(depth, deepest);
            topics.push_back(std::move(pending));
        }
    }
    return topics;
}

}  // namespace vrx
