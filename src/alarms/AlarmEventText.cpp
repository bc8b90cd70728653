// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmEventText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vrx {

namespace {

// A text without special characters is returned as it is. Otherwise it is wrapped in quotes and
// its own quotes are doubled: a "b" becomes "a ""b""".
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// to_chars ignores the locale, so the decimal mark is a period everywhere. A number too long for
// the buffer gives an empty text: 1e60 with 3 decimals would need 65 characters.
std::string formatted(double value, std::chars_format format, int precision) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string dateText(const LocalDateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

std::string clockText(const LocalDateTime& t) {
    return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

}  // namespace

std::string alarmTimeText(const LocalDateTime& local) { return dateText(local) + " " + clockText(local); }

// NaN stands for no value and gives an empty text. Infinity is written out before the switch, so
// the formats below see finite numbers only.
std::string alarmValueText(AlarmKind kind, double value) {
    if (std::isnan(value)) return {};
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    switch (kind) {
        case AlarmKind::vswrAbove: return formatted(value, std::chars_format::fixed, 3);
        case AlarmKind::returnLossBelow: return formatted(value, std::chars_format::fixed, 2);
        case AlarmKind::reflectedAbove:
        case AlarmKind::forwardAbove:
        // Six significant digits without trailing zeros: 0.21 stays "0.21", while 1234567 becomes
        // "1.23457e+06".
        case AlarmKind::forwardBelow: return formatted(value, std::chars_format::general, 6);
        case AlarmKind::noVrx:
        case AlarmKind::noSensor: return formatted(value, std::chars_format::fixed, 1);
    }
    return {};
}

std::string alarmLimitText(double limit) {
    if (std::isnan(limit)) return {};
    char buf[64];
    // Without a format or precision, to_chars writes the fewest digits that read back as the same
    // number, so 2.0 gives "2".
    const auto r = std::to_chars(buf, buf + sizeof buf, limit);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

// The order of the fields must match alarmEventHeader. A missing value or detail leaves its field
// empty but keeps its comma, as in "2026-12-21,15:03:12,Trip,VSWR above,2.333,2,". Numbers need no
// quoting because they never hold a comma.
std::string alarmEventLine(const AlarmEvent& e) {
    std::string line = dateText(e.when.local);
    line += ',';
    line += clockText(e.when.local);
    line += ',';
    line += alarmEventTypeName(e.type);
    line += ',';
    line += csvField(alarmName(e.alarm));
    line += ',';
    line += alarmValueText(e.alarm, e.value);
    line += ',';
    line += alarmLimitText(e.limit);
    line += ',';
    line += csvField(e.detail);
    return line;
}

std::string alarmWithLimitText(AlarmKind kind, double limit) {
    std::string s(alarmName(kind));
    if (isTimeAlarm(kind)) s += " lasting longer than";
    s += ' ';
    s += alarmLimitText(limit);
    if (!alarmUnit(kind).empty()) s.append(" ").append(alarmUnit(kind));
    return s;
}

std::string alarmEventSummary(const AlarmEvent& e) {
    std::string s = alarmWithLimitText(e.alarm, e.limit) + ": " + std::string(alarmEventTypeName(e.type));
    const std::string value = alarmValueText(e.alarm, e.value);
    // An action's line leaves the value out; what became of the action is in the detail added
    // below.
    if (e.type != AlarmEvent::Type::action && !value.empty()) {
        s += " at " + value;
        if (!alarmUnit(e.alarm).empty()) s.append(" ").append(alarmUnit(e.alarm));
    }
    if (!e.detail.empty()) s += ", " + e.detail;
    return s;
}

std::string alarmBannerText(AlarmKind kind, const AlarmWatch& watch) {
    const AlarmStatus& st = watch.status(kind);
    std::string s = alarmWithLimitText(kind, watch.settings()[kind].limit);
    // Held is tested first, so an alarm that is both held and acknowledged shows "(held)" only.
    if (st.state == AlarmState::held)
        s += " (held)";
    else if (st.acknowledged)
        s += " (acknowledged)";
    return s;
}

std::string alarmReadoutText(AlarmKind kind, const AlarmWatch& watch) {
    const AlarmStatus& st = watch.status(kind);
    std::string s = alarmWithLimitText(kind, watch.settings()[kind].limit);
    // A value of NaN gives an empty text here, and the result is then the same as the banner's.
    const std::string value = alarmValueText(kind, st.value);
    if (!value.empty()) {
        s += ": " + value;
        // An infinite return loss is shown as plain "inf", without its dB.
        if (!alarmUnit(kind).empty() && value != "inf") s += " " + std::string(alarmUnit(kind));
    }
    if (st.state == AlarmState::held)
        s += " (held)";
    else if (st.acknowledged)
        s += " (acknowledged)";
    return s;
}

}  // namespace vrx
