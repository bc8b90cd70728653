// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the logger sends for a meter: the JSON of a record, the link state word, the topics,
// and the Home Assistant discovery configurations. The numbers are the log record's own
// fields (logValueFields, with a period), so a message and the log line of one record hold
// the same values.

#include "base/MeterSample.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::logger {

// 2026-12-21T15:04:05.250Z
std::string isoUtcTime(std::int64_t utcMs);

// {"time":"...","forward_w":25.000000,...,"overrange":false}: a value the meter's features
// do not give, or that is not finite, is null. With `meter` not empty the object starts with
// "meter":"<name>" (the JSON lines on standard output, where no topic names the meter).
std::string readingJson(const MeterSample& sample, std::string_view meter = {});

// The state word of a sample's link state: "linked" (configured or delivering data),
// "no_sensor" or "no_meter".
std::string_view stateWord(std::uint8_t commState);
inline constexpr std::string_view offlineWord = "offline";

std::string readingTopic(std::string_view prefix, std::string_view meter);
std::string stateTopic(std::string_view prefix, std::string_view meter);
std::string droppedTopic(std::string_view prefix, std::string_view meter);

// A JSON string literal, quotes included, with everything JSON requires escaped.
std::string jsonString(std::string_view text);

struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};
// One retained configuration per sensor of the meter, under homeassistant/sensor/...
std::vector<DiscoveryMessage> discoveryMessages(std::string_view prefix, std::string_view meter);

}  // namespace vrx::logger
