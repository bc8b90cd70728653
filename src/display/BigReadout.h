// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The big readout ("View > Big Readout"): the panel's readings for across the room. What it
// shows comes from the panel's own display model after each tick (the same texts, units and
// choices), with the link's states as words and the active alarms as lines; how large each
// part is drawn follows from the window's size alone.

#include "display/DisplayModel.h"

#include <string>
#include <vector>

namespace vrx {

struct BigReadoutContent {
    std::string fwdText;  // the forward readout as the panel shows it, "- - - - -" included
    std::string fwdUnit;  // "W", "µW", "dBm", "VSWR", ... (UTF-8); empty when none is lit
    std::string rflText;
    std::string rflUnit;
    std::string modes;  // the mode indicators lit: "True Avg Power", "Peak Power", ...
    // "NO VRX", "NO SENSOR", "OVERRANGE", "RECONNECTING": what the panel's status words and
    // the caption say, in large text.
    std::vector<std::string> states;
    // The active alarms with their values, one line each.
    std::vector<std::string> alarms;
};

// The content after a tick: the model's readouts and lit annunciators; `reconnecting` while a
// lost port is being retried; `alarms` the lines of the active alarms.
BigReadoutContent bigReadoutContent(const DisplayModel& model, bool reconnecting, std::vector<std::string> alarms);

// How a font measures, per pixel of its size: a line's height, a digit's height, and the
// advance of a readout's text (with the gap and its unit beside it) in the readout's font.
struct ReadoutMetrics {
    double line = 1.2;
    double digit = 0.72;
    double fwdAdvance = 4.0;
    double rflAdvance = 4.0;
};

// The rows of a window of `width` x `height`, top to bottom: the modes, the forward readout,
// the reflected one, the state words (one line holds them all), the alarm lines (at most
// `maxAlarmLines`). Each row's font size in pixels and its height. The forward digits are at
// least a third of the window's height wherever its text fits across at that size (a 16:9
// window, with readings like "47.25"), else as large as the width allows; the rows present
// never add up to more than the window's height.
inline constexpr int maxAlarmLines = 4;
struct BigReadoutRow {
    int font = 0;    // pixel size
    int height = 0;  // pixels
};
struct BigReadoutLayout {
    int margin = 0;
    BigReadoutRow modes, fwd, rfl, state, alarm;  // alarm: each of the alarm lines
    int unitFont = 0;                             // the units beside the readouts
    int alarmLines = 0;
};
// Without readouts (no meter, no sensor: the panel's readouts are empty) the state words take
// their place, as large as the readouts would be.
BigReadoutLayout bigReadoutLayout(int width, int height, const ReadoutMetrics& m, int stateLines, int alarmLines,
                                  bool readouts = true);

// The share of the forward readout's font size at which its unit is drawn.
inline constexpr double unitScale = 0.3;

}  // namespace vrx
