// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the remote view knows of one meter at a moment: its state, its last reading, its
// counters. The program fills it; the JSON documents and the metrics are made from it alone.

#include "base/MeterSample.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::web {

enum class LinkView : std::uint8_t {
    linked,        // delivering readings
    noSensor,      // the meter answers, no sensor is plugged in
    noMeter,       // nothing answers on the port
    reconnecting,  // the port was lost and is being opened again
};

struct MeterView {
    std::string name;
    LinkView link = LinkView::noMeter;
    std::vector<std::string> alarms;  // the active ones, by name
    // The last sample in the data state; its readings stay shown (with their age) in a gap.
    std::optional<MeterSample> reading;
    std::uint64_t records = 0;  // records handed out since the start
    std::uint64_t reconnects = 0;
    std::uint64_t garbledReplies = 0;          // data replies that did not convert
    std::optional<std::uint64_t> mqttDropped;  // none without a broker
};

// "linked", "no_sensor", "no_meter", "reconnecting": the words of the JSON and the metrics.
std::string_view linkWord(LinkView link);
// What the tile says: "Linked", "No Sensor", "No VRX", "Reconnecting".
std::string_view linkText(LinkView link);
// The number /metrics gives the state, and the HELP text that says what each means.
int linkNumber(LinkView link);
extern const char* const linkNumberHelp;

// A readout as the panel writes it: the text ("- - - - -" when it blanks) and its unit.
struct Readout {
    std::string text;  // empty: the meter has no such readout
    std::string unit;
};
// Forward or reflected power in the automatic watt unit with the panel's decimals.
Readout powerReadout(const MeterSample& sample, bool forward);
// VSWR (three decimals) and return loss (two, zero or negative as the panel shows it).
Readout vswrReadout(const MeterSample& sample);
Readout returnLossReadout(const MeterSample& sample);

}  // namespace vrx::web
