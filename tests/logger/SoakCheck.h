// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the logger's soak checks, as plain functions over what it gathered: the simulators'
// reply logs, the log files and the messages a subscriber received.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx::logger::soak {

// The instant in a reading message's "time" (ms since 1970, UTC); -1 when it has none.
std::int64_t messageTime(std::string_view json);

// A data reply as the simulator sent it: when its LF left and its readings.
struct SentReading {
    std::int64_t utcMs = 0;
    double fwd = 0;
    double rfl = 0;
};

// The data replies in the lines of a simulator's reply log ("<ms> <escaped line>"), in
// order. Noise before a reply is no part of it (no noise byte is a "D"); lines that hold no
// data reply are left out.
std::vector<SentReading> sentReadings(const std::vector<std::string>& replyLog);

// Which data reply a record was made from, counted from the latest one whose LF had left by
// the record's time: that one, the one before it (the next had left but was not read yet),
// or one that left within `slackMs` after it (noted by the simulator just after the logger
// read it). None of them: the record is not what the meter sent.
enum class Source { latest, earlier, later, none };
Source sourceOf(std::int64_t recordMs, const std::vector<SentReading>& sent,
                const std::function<bool(const SentReading&)>& madeFrom, std::int64_t slackMs);

// A message as the subscriber received it; `session` counts the subscriber's connections up
// to its arrival.
struct Delivery {
    std::string payload;
    int session = 0;
};

struct Sequence {
    std::vector<std::string> firsts;  // each message once, in the order first received
    std::size_t redelivered = 0;      // repeats on a later connection (QoS 1: at least once)
    std::size_t repeatedInSession = 0;
    std::size_t outOfOrder = 0;  // first arrivals whose time is not after the one before
};
Sequence checkSequence(const std::vector<Delivery>& deliveries);

// A span of time (ms since 1970) in which a meter was made to give no data.
struct Outage {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};
// The pauses longer than maxGapMs between consecutive record times that no outage explains:
// a pause must begin before an outage ends plus settleMs (the link finding the meter
// again) and end after it begins.
std::vector<std::pair<std::int64_t, std::int64_t>> unexplainedGaps(const std::vector<std::int64_t>& recordMs,
                                                                   const std::vector<Outage>& outages,
                                                                   std::int64_t maxGapMs, std::int64_t settleMs);

// A log file's text: the header, then records, each ended by CR LF.
struct LogFileShape {
    std::string header;
    std::vector<std::string> records;
    std::size_t torn = 0;  // lines with a stray CR or LF, not ten fields, or no CR LF at the end
};
LogFileShape logFileShape(std::string_view text);

}  // namespace vrx::logger::soak
