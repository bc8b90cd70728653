// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoakCheck.h"

#include "SimControl.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <system_error>

namespace vrx::logger::soak {

namespace {

// Days from 1970-01-01 to a date of the Gregorian calendar, negative before it. Years are counted
// from March, in eras of 400 years of 146097 days each. 1970-03-01 has era 4, yoe 370, doy 0 and
// doe 135139, so 584388 + 135139 - 719468 = 59: the 31 days of January and the 28 of February.
std::int64_t daysFromCivil(int y, int m, int d) {
    // January and February belong to the year before, which puts a leap day at the very end of its
    // year, where it shifts no other month.
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// True only when the number takes up the whole text; from_chars alone would accept "12.5x" and
// stop at the x. Fractions are accepted. A false result may still have changed value, so callers
// drop it then.
bool wholeNumber(std::string_view text, double& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::int64_t messageTime(std::string_view json) {
    const std::size_t at = json.find("\"time\":\"");
    if (at == std::string_view::npos) return -1;
    // 8 is the length of the key with its colon and opening quote, 24 that of a time such as
    // 2026-01-02T03:04:05.678Z.
    const std::string text(json.substr(at + 8, 24));
    int y, mo, d, h, mi, s, ms;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &s, &ms) != 7) return -1;
    return ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
}

std::vector<SentReading> sentReadings(const std::vector<std::string>& replyLog) {
    std::vector<SentReading> out;
    for (const std::string& line : replyLog) {
        SentReading r;
        const auto [timeEnd, ec] = std::from_chars(line.data(), line.data() + line.size(), r.utcMs);
        // The end is tested before timeEnd is read, as a line of digits alone leaves it one past
        // the last character.
        if (ec != std::errc() || timeEnd == line.data() + line.size() || *timeEnd != ' ') continue;
        std::string bytes;
        if (!unescapeBytes(std::string_view(timeEnd + 1, line.data() + line.size()), bytes)) continue;
        // "D", the flag, forward "," reflected, CR.
        const std::size_t d = bytes.rfind('D');
        // The length test keeps the flag inside the string and the body's length from wrapping
        // below zero. In "D 12.5,0.3" and CR, 11 bytes with d = 0, the body is the 8 bytes from
        // index 2.
        if (d == std::string::npos || bytes.size() < d + 3 || bytes.back() != '\r') continue;
        if (bytes[d + 1] != ' ' && bytes[d + 1] != '!') continue;
        const std::string_view body(bytes.data() + d + 2, bytes.size() - d - 3);
        const std::size_t comma = body.find(',');
        if (comma == std::string_view::npos || !wholeNumber(body.substr(0, comma), r.fwd) ||
            !wholeNumber(body.substr(comma + 1), r.rfl))
            continue;
        out.push_back(r);
    }
    return out;
}

// The replies must be in ascending time order for the binary search. With replies at 900, 1000 and
// 1030, a record at 1000 and a slack of 50, they are tried as latest, earlier and later in that
// turn, so when two replies carry the same readings the first one tried is named.
Source sourceOf(std::int64_t recordMs, const std::vector<SentReading>& sent,
                const std::function<bool(const SentReading&)>& madeFrom, std::int64_t slackMs) {
    const auto after = std::upper_bound(sent.begin(), sent.end(), recordMs,
                                        [](std::int64_t t, const SentReading& r) { return t < r.utcMs; });
    if (after != sent.begin()) {
        if (madeFrom(*(after - 1))) return Source::latest;
        if (after - 1 != sent.begin() && madeFrom(*(after - 2))) return Source::earlier;
    }
    for (auto it = after; it != sent.end() && it->utcMs <= recordMs + slackMs; ++it)
        if (madeFrom(*it)) return Source::later;
    return Source::none;
}

// A message is known by its whole payload, and the first session it came in is kept for judging
// its repeats.
Sequence checkSequence(const std::vector<Delivery>& deliveries) {
    Sequence s;
    std::map<std::string, int> firstSession;
    std::int64_t last = 0;
    for (const Delivery& d : deliveries) {
        const auto [it, isNew] = firstSession.emplace(d.payload, d.session);
        if (!isNew) {
            ++(d.session > it->second ? s.redelivered : s.repeatedInSession);
            continue;
        }
        const std::int64_t t = messageTime(d.payload);
        if (!s.firsts.empty() && t <= last) ++s.outOfOrder;
        // Keeps the highest time so far: after 5, both 3 and 4 count as out of order.
        last = std::max(last, t);
        s.firsts.push_back(d.payload);
    }
    return s;
}

std::vector<std::pair<std::int64_t, std::int64_t>> unexplainedGaps(const std::vector<std::int64_t>& recordMs,
                                                                   const std::vector<Outage>& outages,
                                                                   std::int64_t maxGapMs, std::int64_t settleMs) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::size_t i = 1; i < recordMs.size(); ++i) {
        const std::int64_t from = recordMs[i - 1], to = recordMs[i];
        if (to - from <= maxGapMs) continue;
        // With an outage from 5000 to 8000 and settleMs 10000, a pause from 17000 to 19000 is
        // explained, and one that begins at 18000 is not.
        const bool explained = std::any_of(outages.begin(), outages.end(),
                                           [&](const Outage& o) { return from < o.toMs + settleMs && to > o.fromMs; });
        if (!explained) out.emplace_back(from, to);
    }
    return out;
}

LogFileShape logFileShape(std::string_view text) {
    LogFileShape shape;
    bool first = true;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // Without an LF, lf is npos and the line is all the text left; it then counts as not
        // ended.
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        const bool ended = lf != std::string_view::npos && !line.empty() && line.back() == '\r';
        if (ended) line.remove_suffix(1);
        // Only a first line with its CR LF becomes the header. A cut one falls through and counts
        // as torn, with the header left empty.
        if (first) {
            first = false;
            if (ended) {
                shape.header = std::string(line);
                continue;
            }
        }
        // Nine commas make ten fields. A CR still inside the line means two lines ran together or
        // a byte went astray.
        if (!ended || line.find('\r') != std::string_view::npos || std::count(line.begin(), line.end(), ',') != 9) {
            ++shape.torn;
            continue;
        }
        shape.records.emplace_back(line);
    }
    return shape;
}

}  // namespace vrx::logger::soak
