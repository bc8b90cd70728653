// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmRules.h"

#include "base/WireText.h"

#include <charconv>
#include <cmath>

namespace vrx {

// The names are string literals, so the returned views stay valid for the whole run. They also go
// into the event file and into the actions' environment, so a changed wording reaches both.
std::string_view alarmName(AlarmKind kind) {
    switch (kind) {
        case AlarmKind::vswrAbove: return "VSWR above";
        case AlarmKind::returnLossBelow: return "Return loss below";
        case AlarmKind::reflectedAbove: return "Reflected power above";
        case AlarmKind::forwardAbove: return "Forward power above";
        case AlarmKind::forwardBelow: return "Forward power below";
        case AlarmKind::noVrx: return "No VRX";
        case AlarmKind::noSensor: return "No Sensor";
    }
    return "";
}

std::string_view alarmUnit(AlarmKind kind) {
    switch (kind) {
        case AlarmKind::vswrAbove: return "";
        case AlarmKind::returnLossBelow: return "dB";
        case AlarmKind::reflectedAbove:
        case AlarmKind::forwardAbove:
        case AlarmKind::forwardBelow: return "W";
        case AlarmKind::noVrx:
        case AlarmKind::noSensor: return "s";
    }
    return "";
}

// For these two kinds the limit is a length of time in seconds, not a measured quantity.
bool isTimeAlarm(AlarmKind kind) { return kind == AlarmKind::noVrx || kind == AlarmKind::noSensor; }

// The time alarms count as tripping above too, since they trip when the time grows past the limit.
bool tripsAbove(AlarmKind kind) { return kind != AlarmKind::returnLossBelow && kind != AlarmKind::forwardBelow; }

std::array<AlarmLimit, alarmKindCount> AlarmSettings::defaultAlarmLimits() {
    std::array<AlarmLimit, alarmKindCount> l{};
    auto set = [&](AlarmKind k, double limit, double hysteresis, double delay) {
        // Each entry is placed by its kind's index, so the order of the calls below does not
        // matter. The fields not set here keep the defaults of AlarmLimit.
        AlarmLimit& a = l[static_cast<std::size_t>(alarmIndex(k))];
        a.limit = limit;
        a.hysteresis = hysteresis;
        a.delaySeconds = delay;
    };
    set(AlarmKind::vswrAbove, 2.0, 0.1, 2.0);
    set(AlarmKind::returnLossBelow, 10.0, 1.0, 2.0);
    set(AlarmKind::reflectedAbove, 10.0, 1.0, 2.0);
    set(AlarmKind::forwardAbove, 100.0, 5.0, 2.0);
    set(AlarmKind::forwardBelow, 1.0, 0.5, 5.0);
    set(AlarmKind::noVrx, 30.0, 0.0, 0.0);
    set(AlarmKind::noSensor, 30.0, 0.0, 0.0);
    return l;
}

// Writes the shortest form that reads back as the same number, then swaps the period for the given
// separator: 1.5 with a comma gives "1,5".
std::string alarmNumberText(double value, std::string_view decimalSeparator) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, decimalSeparator);
    return s;
}

namespace {

// Used for the messages below, which therefore show a period whatever separator the user types.
std::string numberText(double v) { return alarmNumberText(v, "."); }

std::string withUnit(AlarmKind kind, double v) {
    std::string s = numberText(v);
    if (!alarmUnit(kind).empty()) s.append(" ").append(alarmUnit(kind));
    return s;
}

// Reads a number typed in the dialog: the period always, the regional separator too.
std::optional<double> readNumber(std::string text, std::string_view decimalSeparator) {
    text = std::string(trimBlanks(text));
    // Only the first separator is turned into a period: "0,5" is read as 0.5 where the comma is
    // the regional mark, and "0.5" is read the same.
    if (!decimalSeparator.empty() && decimalSeparator != ".") {
        const std::size_t at = text.find(decimalSeparator);
        if (at != std::string::npos) text.replace(at, decimalSeparator.size(), ".");
    }
    double v = 0.0;
    // Infinity and NaN are turned away here as well, so a returned number is always finite.
    if (text.empty() || !parseDecimal(text, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Returns the message for the first rule broken, or nothing when the limit is acceptable. The
// finite check comes first, so the range checks below can rely on real numbers.
std::optional<std::string> checkAlarmLimit(AlarmKind kind, const AlarmLimit& a) {
    const std::string name(alarmName(kind));
    if (!std::isfinite(a.limit) || !std::isfinite(a.hysteresis) || !std::isfinite(a.delaySeconds))
        return name + ": every value must be a number.";
    // A time alarm is judged by its time alone. It returns before the hysteresis and delay are
    // compared with any range.
    if (isTimeAlarm(kind)) {
        if (a.limit < 0.0 || a.limit > maxAlarmTimeSeconds)
            return name + ": the time must be from 0 to " + numberText(maxAlarmTimeSeconds) + " s.";
        return std::nullopt;
    }
    if (a.hysteresis < 0.0) return name + ": the hysteresis cannot be negative.";
    if (a.delaySeconds < 0.0 || a.delaySeconds > maxAlarmDelaySeconds)
        return name + ": the delay must be from 0 to " + numberText(maxAlarmDelaySeconds) + " s.";
    switch (kind) {
        case AlarmKind::vswrAbove:
            if (!(a.limit > 1.0)) return name + ": the limit must be greater than 1 (the VSWR is never below 1).";
            // The alarm clears at the limit minus the hysteresis, and that point must lie above 1.
            // With a limit of 2 and a hysteresis of 0.1 it is 1.9, which passes; 1.5 with 0.5
            // gives exactly 1 and is refused.
            if (!(a.limit - a.hysteresis > 1.0))
                return name + ": the hysteresis must be less than " + numberText(a.limit - 1.0) +
                       " (the limit minus 1), or the VSWR could never fall far enough to clear the alarm.";
            break;
        case AlarmKind::returnLossBelow:
            if (!(a.limit > 0.0))
                return name +
                       ": the limit must be a positive number of dB (the panel shows return loss with a minus sign).";
            // This alarm trips downwards and clears upwards, so the hysteresis is added: a limit
            // of 10 with 1 clears at 11 dB. A sum equal to the maximum is still allowed.
            if (a.limit + a.hysteresis > maxReturnLossDb)
                return name + ": the limit plus the hysteresis must not exceed " + withUnit(kind, maxReturnLossDb) +
                       ", the largest return loss the meter shows, or the alarm could never clear.";
            break;
        case AlarmKind::reflectedAbove:
        case AlarmKind::forwardAbove:
            if (!(a.limit > 0.0)) return name + ": the limit must be greater than 0 W.";
            // Equality is refused too: a limit of 10 W with a hysteresis of 10 W would put the
            // clearing point at 0 W.
            if (!(a.hysteresis < a.limit))
                return name + ": the hysteresis must be less than the limit (" + withUnit(kind, a.limit) +
                       "), or the power could never fall far enough to clear the alarm.";
            break;
        case AlarmKind::forwardBelow:
            // This alarm clears as the power rises, so the hysteresis has no upper bound here.
            if (!(a.limit > 0.0)) return name + ": the limit must be greater than 0 W.";
            break;
        case AlarmKind::noVrx:
        case AlarmKind::noSensor: break;
    }
    return std::nullopt;
}

AlarmLimitParse parseAlarmLimit(AlarmKind kind, const AlarmLimitEntry& entry, std::string_view decimalSeparator) {
    AlarmLimitParse out;
    const std::string name(alarmName(kind));
    AlarmLimit a;
    a.enabled = entry.enabled;
    a.latching = entry.latching;
    auto field = [&](const std::string& text, const char* what, double& into) {
        // Once one field has failed the later ones are skipped, so the message names the first bad
        // field in the order limit, hysteresis, delay.
        if (out.error) return;
        const std::optional<double> v = readNumber(text, decimalSeparator);
        if (!v) {
            out.error = name + ": the " + what + " \"" + text + "\" is not a number.";
            return;
        }
        into = *v;
    };
    field(entry.limit, isTimeAlarm(kind) ? "time" : "limit", a.limit);
    // For a time alarm the hysteresis and delay texts are not read at all, so whatever stands in
    // them cannot cause an error.
    if (!isTimeAlarm(kind)) {
        field(entry.hysteresis, "hysteresis", a.hysteresis);
        field(entry.delay, "delay", a.delaySeconds);
    }
    if (!out.error) out.error = checkAlarmLimit(kind, a);
    // The limit is filled in only when both the reading and the check succeeded; a caller never
    // gets a half-read one beside an error.
    if (!out.error) out.limit = a;
    return out;
}

}  // namespace vrx
