// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTimeText.h"

#include <algorithm>

namespace vrx {

namespace {

// Writes a local date and time as text by a pattern, and reads such text back. Both directions
// share walkPattern, which splits the pattern into literals and runs of one letter:
// formatDateTime's callbacks append to a string, parseDateTime's move one position through the
// text. Each field callback returns how many letters it used, so both switches must split a run
// alike for written text to be readable again. Day and month names are fixed English, while the AM
// and PM texts come from the regional settings.
constexpr std::string_view shortDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Monday comes first, so day of week 1 is Monday and 7 is Sunday.
constexpr std::string_view longDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
constexpr std::string_view shortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view longMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};

// Pads with zeros to at least width digits and never cuts: 7 at width 2 gives 07, 123 stays 123.
// The sign is not counted in the width, so -5 at width 2 gives -05.
void appendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

// A number outside 1..count gives an empty name, so a bad month or weekday leaves a gap in the
// text instead of reading past the table.
std::string_view nameAt(const std::string_view* names, int count, int oneBased) {
    if (oneBased < 1 || oneBased > count) return {};
    return names[oneBased - 1];
}

// Changes only the letters A to Z; other bytes, such as those of accented letters, stay as they
// are.
std::string asciiCase(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether the pattern shows AM/PM outside quoted text, which turns h into 12-hour time.
bool hasAmPm(std::string_view pattern) {
    // A doubled quote flips this twice and leaves it as it was, which agrees with walkPattern
    // reading it as one literal quote.
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'a' || c == 'A'))
            return true;
    }
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view word) {
    // An empty word never matches, so an empty AM or PM text cannot be taken as found at every
    // position.
    if (word.empty() || text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[i]) != lower(word[i])) return false;
    return true;
}

// Digits at `pos`: at least `minDigits`, at most `maxDigits`.
bool readNumber(std::string_view text, std::size_t& pos, int minDigits, int maxDigits, int& value) {
    // Stopping at maxDigits keeps adjoining fields apart: yyyyMMdd reads 20260315 as 2026, 3 and
    // 15. On failure pos may already have moved, which is harmless because the callers then stop
    // the walk.
    int n = 0;
    value = 0;
    while (n < maxDigits && pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

// One of the names at `pos`, the longest that fits; its 1-based number.
bool readName(std::string_view text, std::size_t& pos, const std::string_view* names, int count, int& value) {
    std::size_t best = 0;
    for (int i = 0; i < count; ++i)
        if (names[i].size() > best && startsWithNoCase(text.substr(pos), names[i])) {
            best = names[i].size();
            value = i + 1;
        }
    pos += best;
    return best > 0;
}

// Walks a date/time pattern: each literal character (quoted text, with '' for a quote inside
// or outside quotes, and any character that is no field letter) goes to literal(c), and each
// run of one field letter to field(letter, run, next), `next` being the character after the
// run's first letter; field returns how many letters of the run it took (the rest start the
// next field), or 0 to stop. Either returning false or 0 stops the walk, which then fails.
template <class Literal, class Field>
bool walkPattern(std::string_view pattern, Literal literal, Field field) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // Tested before quoted text is opened, since otherwise the pair would count as an
            // empty quoted section and produce nothing.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                if (!literal('\'')) return false;
                i += 2;
                continue;
            }
            ++i;
            // Quoted text without a closing quote runs to the end of the pattern.
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        if (!literal('\'')) return false;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (!literal(pattern[i++])) return false;
            }
            continue;
        }
        // Separators outside quotes, such as / or :, arrive here too; the callbacks' default
        // branch handles them one character at a time.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const int used = field(c, static_cast<int>(run), next);
        if (used <= 0) return false;
        // Letters beyond what the field took are looked at again: ddddd is dddd followed by d, so
        // Monday the 5th gives Monday5.
        i += static_cast<std::size_t>(used);
    }
    return true;
}

}  // namespace

std::string formatDateTime(std::string_view pattern, const LocalDateTime& when, const RegionalSettings& regional) {
    // Found out before the walk, because h usually stands ahead of the AM/PM field in the pattern.
    const bool twelveHour = hasAmPm(pattern);
    std::string out;
    // The result can be ignored: the literal callback returns true and the field callback at least
    // 1, so this walk runs to the end.
    walkPattern(
        pattern,
        [&](char c) {
            out.push_back(c);
            return true;
        },
        [&](char c, int run, char next) {
            int n = run;
            switch (c) {
                case 'd':
                    n = std::min(n, 4);
                    if (n == 1)
                        appendNumber(out, when.day, 1);
                    else if (n == 2)
                        appendNumber(out, when.day, 2);
                    else
                        out += nameAt(n == 3 ? shortDayNames : longDayNames, 7, when.dayOfWeek);
                    break;
                case 'M':
                    n = std::min(n, 4);
                    if (n == 1)
                        appendNumber(out, when.month, 1);
                    else if (n == 2)
                        appendNumber(out, when.month, 2);
                    else
                        out += nameAt(n == 3 ? shortMonthNames : longMonthNames, 12, when.month);
                    break;
                case 'y':
                    if (n >= 4) {
                        n = 4;
                        appendNumber(out, when.year, 4);
                    } else if (n >= 2) {
                        n = 2;
                        // The second modulo keeps the remainder of a negative year in 0..99: -1
                        // becomes 99, and 2026 becomes 26.
                        appendNumber(out, ((when.year % 100) + 100) % 100, 2);
                    } else {
                        out.push_back(c);
                    }
                    break;
                case 'h':
                case 'H': {
                    n = std::min(n, 2);
                    int hour = when.hour;
                    // Only h changes to 12-hour time; H keeps 0..23 even beside AM/PM. Midnight
                    // and noon both show 12, and 13 shows 1.
                    if (c == 'h' && twelveHour) {
                        hour %= 12;
                        if (hour == 0) hour = 12;
                    }
                    appendNumber(out, hour, n);
                    break;
                }
                case 'm':
                    n = std::min(n, 2);
                    appendNumber(out, when.minute, n);
                    break;
                case 's':
                    n = std::min(n, 2);
                    appendNumber(out, when.second, n);
                    break;
                case 'z':
                    if (n >= 3) {
                        n = 3;
                        appendNumber(out, when.millisecond, 3);
                    } else {
                        // The fraction of the second without trailing zeros.
                        n = 1;
                        std::string ms;
                        // Padded to three digits before trimming, so that the place value
                        // survives: 50 ms becomes 050 and then 05, 500 ms becomes 5, and 0 stays
                        // as a single 0.
                        appendNumber(ms, when.millisecond, 3);
                        while (ms.size() > 1 && ms.back() == '0') ms.pop_back();
                        out += ms;
                    }
                    break;
                case 'a':
                case 'A': {
                    // "AP"/"A" upper case, "ap"/"a" lower case, "Ap"/"aP" as the locale writes
                    // it (Qt 6.8's locale data uses that form).
                    n = (next == 'p' || next == 'P') ? 2 : 1;
                    const std::string& text = when.hour < 12 ? regional.amText : regional.pmText;
                    // True when the two letters differ in case, as in Ap or aP.
                    if (n == 2 && (c == 'A') != (next == 'P'))
                        out += text;
                    else
                        out += asciiCase(text, c == 'A');
                    break;
                }
                case 't':
                    n = 1;
                    out += when.timeZone;
                    break;
                default:
                    n = 1;
                    out.push_back(c);
                    break;
            }
            return n;
        });
    return out;
}

// Fills when as the walk goes, so a false result can leave it partly changed. Fields the pattern
// lacks keep the caller's values, and these go through the final range check too; the caller
// should therefore pass in a valid date and time.
bool parseDateTime(std::string_view pattern, std::string_view text, const RegionalSettings& regional,
                   LocalDateTime& when) {
    const bool twelveHour = hasAmPm(pattern);
    // Hour and AM/PM are held back, with -1 for not read, because either may come first in the
    // pattern; they are combined after the walk.
    int hour = -1;
    int pm = -1;
    std::size_t pos = 0;
    // Literals must match exactly, spaces and letter case included.
    auto literal = [&](char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    };
    const bool walked = walkPattern(pattern, literal, [&](char c, int run, char next) {
        int n = run;
        int v = 0;
        switch (c) {
            case 'd':
                n = std::min(n, 4);
                // One letter accepts one or two digits, two letters demand both. A weekday name
                // must be a known one, but it is neither stored nor compared with the date.
                if (n <= 2) {
                    if (!readNumber(text, pos, n, 2, v)) return 0;
                    when.day = v;
                } else if (!readName(text, pos, n == 3 ? shortDayNames : longDayNames, 7, v)) {
                    return 0;
                }
                break;
            case 'M':
                n = std::min(n, 4);
                if (n <= 2) {
                    if (!readNumber(text, pos, n, 2, v)) return 0;
                } else if (!readName(text, pos, n == 3 ? shortMonthNames : longMonthNames, 12, v)) {
                    return 0;
                }
                when.month = v;
                break;
            case 'y':
                if (n >= 4) {
                    n = 4;
                    if (!readNumber(text, pos, 4, 4, v)) return 0;
                    when.year = v;
                } else if (n >= 2) {
                    n = 2;
                    if (!readNumber(text, pos, 2, 2, v)) return 0;
                    // Two-digit years all fall in 2000..2099, so 99 is read as 2099.
                    when.year = 2000 + v;
                } else if (!literal(c)) {
                    return 0;
                }
                break;
            case 'h':
            case 'H':
                n = std::min(n, 2);
                if (!readNumber(text, pos, n, 2, v)) return 0;
                // The modulo turns 12 into 0, so that adding 12 for PM later gives 12 for noon,
                // and 12 AM ends as 0.
                hour = (c == 'h' && twelveHour) ? v % 12 : v;
                break;
            case 'm':
                n = std::min(n, 2);
                if (!readNumber(text, pos, n, 2, v)) return 0;
                when.minute = v;
                break;
            case 's':
                n = std::min(n, 2);
                if (!readNumber(text, pos, n, 2, v)) return 0;
                when.second = v;
                break;
            case 'z':
                if (n >= 3) {
                    n = 3;
                    if (!readNumber(text, pos, 3, 3, v)) return 0;
                } else {
                    n = 1;
                    const std::size_t start = pos;
                    if (!readNumber(text, pos, 1, 3, v)) return 0;
                    // The digits are a decimal fraction, so missing places are filled on the
                    // right: 5 becomes 500 ms and 05 becomes 50 ms.
                    for (std::size_t k = pos - start; k < 3; ++k) v *= 10;
                }
                when.millisecond = v;
                break;
            case 'a':
            case 'A': {
                n = (next == 'p' || next == 'P') ? 2 : 1;
                const std::string_view rest = text.substr(pos);
                // The longer text first, in case one begins with the other.
                const bool amFirst = regional.amText.size() >= regional.pmText.size();
                const std::string& a = amFirst ? regional.amText : regional.pmText;
                const std::string& b = amFirst ? regional.pmText : regional.amText;
                // Letter case is ignored, since the pattern may have had the text written in upper
                // or lower case.
                if (startsWithNoCase(rest, a)) {
                    pm = amFirst ? 0 : 1;
                    pos += a.size();
                } else if (startsWithNoCase(rest, b)) {
                    pm = amFirst ? 1 : 0;
                    pos += b.size();
                } else {
                    return 0;
                }
                break;
            }
            case 't':
                // Skips the time zone up to the next space or comma without storing it.
                n = 1;
                while (pos < text.size() && text[pos] != ' ' && text[pos] != ',') ++pos;
                break;
            default:
                n = 1;
                if (!literal(c)) return 0;
                break;
        }
        return n;
    });
    // Text left over after the pattern ends is a failure too, so the whole text must match.
    if (!walked || pos != text.size()) return false;
    // Adds 12 only for PM: 1 PM gives 13, and 12 PM, held as 0, gives 12. Without an hour field
    // when.hour stays as passed in.
    if (hour >= 0) when.hour = (twelveHour && pm == 1) ? hour + 12 : hour;
    // These are plain ranges, not a calendar check: day 31 passes in any month, and second 60 is
    // accepted, as a leap second needs.
    return when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31 && when.hour <= 23 &&
           when.minute <= 59 && when.second <= 60;
}

}  // namespace vrx
