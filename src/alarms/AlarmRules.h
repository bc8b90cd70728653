// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user can set for the alarms, the names they carry in events, and the checks an
// entry has to pass before it is taken. Plain data: the dialog and the stored settings both go
// through checkAlarmLimit, so a value the dialog refuses is refused when it is read back too.
//
// Five alarms watch a value of the data state (VSWR, return loss, reflected and forward power)
// against a limit; two watch how long the meter has been missing ("No VRX") or has reported no
// sensor ("No Sensor"). A value alarm trips once its value has been beyond the limit for the
// delay, and clears once the value is back past the limit by the hysteresis. A time alarm's
// limit is the time itself; it clears when the state ends.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

enum class AlarmKind : std::uint8_t {
    vswrAbove,
    returnLossBelow,  // return loss as a positive number of dB (the panel shows it negative)
    reflectedAbove,   // W
    forwardAbove,     // W
    forwardBelow,     // W
    noVrx,            // seconds without a meter
    noSensor,         // seconds of "No Sensor"
};
inline constexpr int alarmKindCount = 7;
inline constexpr std::array<AlarmKind, alarmKindCount> allAlarmKinds = {
    AlarmKind::vswrAbove,    AlarmKind::returnLossBelow, AlarmKind::reflectedAbove, AlarmKind::forwardAbove,
    AlarmKind::forwardBelow, AlarmKind::noVrx,           AlarmKind::noSensor};

inline int alarmIndex(AlarmKind kind) { return static_cast<int>(kind); }

// The alarm's name in events, the dialog and the action's VRX_ALARM ("VSWR above").
std::string_view alarmName(AlarmKind kind);
// The unit of its limit and value ("", "dB", "W", "s").
std::string_view alarmUnit(AlarmKind kind);
// Time alarms have no hysteresis and no delay: their limit is the time.
bool isTimeAlarm(AlarmKind kind);
// Trips when the value rises above the limit (false: when it falls below).
bool tripsAbove(AlarmKind kind);

inline constexpr double maxAlarmDelaySeconds = 60.0;
inline constexpr double maxAlarmTimeSeconds = 86400.0;
// The return loss figure never goes past 35 dB (a reflection too small to measure).
inline constexpr double maxReturnLossDb = 35.0;

struct AlarmLimit {
    bool enabled = false;
    double limit = 0.0;         // in alarmUnit(kind)
    double hysteresis = 0.0;    // same unit; value alarms only
    double delaySeconds = 0.0;  // 0 to 60; value alarms only
    bool latching = false;      // held after clearing until acknowledged

    bool operator==(const AlarmLimit&) const = default;
};

// What runs on a trip: a program and its arguments, handed over as a list (never through a
// shell). An empty program means no action.
struct AlarmAction {
    std::string program;
    std::vector<std::string> arguments;

    bool operator==(const AlarmAction&) const = default;
};

struct AlarmSettings {
    std::array<AlarmLimit, alarmKindCount> limits = defaultAlarmLimits();
    bool sound = false;
    AlarmAction action;

    AlarmLimit& operator[](AlarmKind kind) { return limits[static_cast<std::size_t>(alarmIndex(kind))]; }
    const AlarmLimit& operator[](AlarmKind kind) const { return limits[static_cast<std::size_t>(alarmIndex(kind))]; }
    bool operator==(const AlarmSettings&) const = default;

    // Every alarm off, with limits that make sense once switched on.
    static std::array<AlarmLimit, alarmKindCount> defaultAlarmLimits();
};

// Why `limit` cannot be taken for `kind`, as one sentence naming the alarm; nothing when it
// can. Disabled alarms are checked too: what is stored must be usable when switched on.
std::optional<std::string> checkAlarmLimit(AlarmKind kind, const AlarmLimit& limit);

// The texts of one row of the dialog, as typed.
struct AlarmLimitEntry {
    bool enabled = false;
    std::string limit;
    std::string hysteresis;
    std::string delay;
    bool latching = false;
};

// An entry read with the period or the regional `decimalSeparator`, then checked. Exactly one
// of the two is set.
struct AlarmLimitParse {
    std::optional<AlarmLimit> limit;
    std::optional<std::string> error;
};
AlarmLimitParse parseAlarmLimit(AlarmKind kind, const AlarmLimitEntry& entry, std::string_view decimalSeparator);

// A limit's number as the dialog shows it: shortest text, the regional separator.
std::string alarmNumberText(double value, std::string_view decimalSeparator);

}  // namespace vrx
