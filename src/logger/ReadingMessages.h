// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the logger sends for a meter: the JSON of a record, the link state word, the topics,
// and the Home Assistant discovery configurations. The numbers are the log record's own
// fields (logValueFields, with a period), so a message and the log line of one record hold
// the same values; the interval's figures are rounded as their field of the log would be.

#include "base/MeterSample.h"
#include "logger/IntervalStats.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::logger {

// 2026-12-21T15:04:05.250Z
std::string isoUtcTime(std::int64_t utcMs);

// {"time":"...","forward_w":25.0,...,"overrange":false}: a value the meter's features do not
// give, or that is not finite, is null. With `meter` not empty the object starts with
// "meter":"<name>" (the JSON lines on standard output, where no topic names the meter). With
// `interval`, the figures of the ticks since the last record follow (forward_w_min, ...,
// vswr_max, samples, gaps, overrange_samples).
std::string readingJson(const MeterSample& sample, std::string_view meter = {},
                        const IntervalSummary* interval = nullptr);

// The state word of a sample's link state: "linked" (configured or delivering data),
// "no_sensor" or "no_meter".
std::string_view stateWord(std::uint8_t commState);
inline constexpr std::string_view offlineWord = "offline";

std::string readingTopic(std::string_view prefix, std::string_view meter);
std::string stateTopic(std::string_view prefix, std::string_view meter);
std::string droppedTopic(std::string_view prefix, std::string_view meter);

// The panel's decimals of the watt readouts at a sample's configuration; -1 where the sample
// does not tell (no data yet, no reflected measurement for the reflected readout).
struct WattDecimals {
    int forward = -1;
    int reflected = -1;
    bool operator==(const WattDecimals&) const = default;
};
WattDecimals wattDecimals(const MeterSample& sample);

struct DiscoveryOptions {
    std::string_view version;         // the device's sw_version
    bool intervalStatistics = false;  // the records carry the interval's figures
    WattDecimals decimals;            // unknown ones give no suggested precision
};

struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};
// One retained configuration per entity of the meter, under homeassistant/<component>/...:
// the sensors of the record's values (and of the interval's figures), the binary sensors of
// over range, No Sensor and the link, the state as text and the dropped count.
std::vector<DiscoveryMessage> discoveryMessages(std::string_view prefix, std::string_view meter,
                                                const DiscoveryOptions& options);

// The discovery topics the logger's own configurations may stand on: where the sweep looks.
inline constexpr std::string_view discoverySubscription = "homeassistant/+/+/+/config";

// Whether a retained discovery configuration on `topic` was made by a logger for `prefix`
// (its availability or state topic is one of a meter of that prefix) and is not one of
// `current`: a meter that left the configuration, or an entity that no longer exists. Such a
// configuration is removed by an empty retained message on its topic.
bool isStaleDiscovery(std::string_view prefix, std::string_view topic, std::string_view payload,
                      const std::set<std::string>& current);

}  // namespace vrx::logger
