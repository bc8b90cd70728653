// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/ReadingMessages.h"

#include "logging/LogRecord.h"

#include <cstdio>

namespace vrx::logger {

namespace {

// The JSON keys of the record's value fields, in logValueFields order.
constexpr std::string_view valueKeys[] = {"forward_w", "forward_dbm", "reflected_w", "reflected_dbm",
                                          "match_pct", "rho",         "vswr",        "return_loss_db"};

struct SensorInfo {
    std::string_view key;
    std::string_view name;
    std::string_view unit;         // empty: none
    std::string_view deviceClass;  // empty: none
};
constexpr SensorInfo sensors[] = {
    {"forward_w", "Forward power", "W", "power"},
    {"reflected_w", "Reflected power", "W", "power"},
    {"forward_dbm", "Forward power dBm", "dBm", "signal_strength"},
    {"reflected_dbm", "Reflected power dBm", "dBm", "signal_strength"},
    {"vswr", "VSWR", "", ""},
    {"return_loss_db", "Return loss", "dB", ""},
    {"match_pct", "Match efficiency", "%", ""},
    {"rho", "Reflection coefficient", "", ""},
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), for any day count.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::string sanitizedId(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        out.push_back(keep ? c : '_');
    }
    return out;
}

}  // namespace

std::string isoUtcTime(std::int64_t utcMs) {
    std::int64_t days = utcMs / 86400000;
    std::int64_t msOfDay = utcMs % 86400000;
    if (msOfDay < 0) {
        msOfDay += 86400000;
        --days;
    }
    int y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    const int ms = static_cast<int>(msOfDay % 1000);
    const int s = static_cast<int>(msOfDay / 1000 % 60);
    const int min = static_cast<int>(msOfDay / 60000 % 60);
    const int h = static_cast<int>(msOfDay / 3600000);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, m, d, h, min, s, ms);
    return text;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else
            out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string readingJson(const MeterSample& sample, std::string_view meter) {
    std::string out = "{";
    if (!meter.empty()) out += "\"meter\":" + jsonString(meter) + ",";
    out += "\"time\":\"" + isoUtcTime(sample.utcMs) + "\"";
    const LogValueFields fields = logValueFields(sample, ".");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += ",\"";
        out += valueKeys[i];
        out += "\":";
        out += fields[i].empty() ? std::string("null") : fields[i];
    }
    // The panel's "Overrange": forward above full scale, or reflected above its limit.
    const bool over = sample.fwdAboveFullScale || sample.rflOverRange;
    out += over ? ",\"overrange\":true}" : ",\"overrange\":false}";
    return out;
}

std::string_view stateWord(std::uint8_t commState) {
    switch (commState) {
        case commConfigured:
        case commData: return "linked";
        case commNoSensor: return "no_sensor";
        default: return "no_meter";
    }
}

std::string readingTopic(std::string_view prefix, std::string_view meter) {
    return std::string(prefix) + "/" + std::string(meter) + "/reading";
}
std::string stateTopic(std::string_view prefix, std::string_view meter) {
    return std::string(prefix) + "/" + std::string(meter) + "/state";
}
std::string droppedTopic(std::string_view prefix, std::string_view meter) {
    return std::string(prefix) + "/" + std::string(meter) + "/dropped";
}

std::vector<DiscoveryMessage> discoveryMessages(std::string_view prefix, std::string_view meter) {
    // The prefix is part of the identity: the same meter name at two sites is two devices.
    const std::string node = "vrx_" + sanitizedId(prefix) + "_" + sanitizedId(meter);
    const std::string device =
        "{\"identifiers\":[" + jsonString(node) + "],\"name\":" + jsonString("VRX " + std::string(meter)) + "}";
    std::vector<DiscoveryMessage> out;
    for (const SensorInfo& s : sensors) {
        std::string p = "{\"name\":" + jsonString(s.name);
        p += ",\"unique_id\":" + jsonString(node + "_" + std::string(s.key));
        p += ",\"state_topic\":" + jsonString(readingTopic(prefix, meter));
        p += ",\"value_template\":" + jsonString("{{ value_json." + std::string(s.key) + " }}");
        if (!s.unit.empty()) p += ",\"unit_of_measurement\":" + jsonString(s.unit);
        if (!s.deviceClass.empty()) p += ",\"device_class\":" + jsonString(s.deviceClass);
        p += ",\"state_class\":\"measurement\"";
        p += ",\"availability_topic\":" + jsonString(stateTopic(prefix, meter));
        p += ",\"availability_template\":\"{{ 'online' if value == 'linked' else 'offline' }}\"";
        p += ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"";
        p += ",\"device\":" + device + "}";
        out.push_back({"homeassistant/sensor/" + node + "/" + std::string(s.key) + "/config", std::move(p)});
    }
    return out;
}

}  // namespace vrx::logger
