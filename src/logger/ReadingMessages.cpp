// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/ReadingMessages.h"

#include "display/Conversions.h"
#include "display/DisplayModel.h"
#include "logging/LogRecord.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>

namespace vrx::logger {

namespace {

using Json = nlohmann::ordered_json;

// A prefix is the user's text and may hold any bytes: what is no UTF-8 goes as U+FFFD
// rather than ending the program.
std::string text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The JSON keys of the record's value fields, in logValueFields order.
constexpr std::string_view valueKeys[] = {"forward_w", "forward_dbm", "reflected_w", "reflected_dbm",
                                          "match_pct", "rho",         "vswr",        "return_loss_db"};
// Positions in LogValueFields, the same as in valueKeys: 0 is forward_w, 2 reflected_w, 6 vswr. A
// change in the order of the log's fields must be made here and in valueKeys too.
enum Field { fwdW = 0, rflW = 2, vswrField = 6 };

// A field of the log as a JSON number: the digits the log writes, null where it writes none.
Json fieldNumber(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must take up the whole text: an empty field, one with characters left over or one
    // out of range becomes null. from_chars knows no locale and wants a period, which is why the
    // fields are asked for with ".".
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return nullptr;
    return v;
}

// An interval's figures rounded as the log would write them in the fields of the record's
// sample: the same precision and decimals, whatever the meter's features make of them.
LogValueFields asLogged(const MeterSample& record, double fwd, double rfl, double vswr) {
    // The copy keeps the record's configuration and state, on which the rounding may depend; just
    // the three figures are exchanged. Callers read the fields fwdW, rflW and vswrField of the
    // result.
    MeterSample s = record;
    s.fwdPower = fwd;
    s.rflPower = rfl;
    s.vswr = vswr;
    return logValueFields(s, ".");
}

// Which of the meter's three topics an entity takes its value from; discoveryMessages turns it
// into state_topic.
enum class Source { reading, state, dropped };
// Who may be shown: a reading's values only while linked; No Sensor unless the meter itself
// is away; the link and the state word whenever the logger runs.
enum class Shown { whileLinked, whileMeterThere, whileLoggerRuns, always };

// One row of the discovery table. The string_view members do not own their text, so they must be
// given literals; key and name are strings because the interval's figures put theirs together at
// run time.
struct Entity {
    std::string_view component;
    std::string key;
    std::string name;
    Source source;
    std::string_view valueTemplate;  // empty: the payload as it is
    std::string_view unit;
    std::string_view deviceClass;
    std::string_view stateClass;
    int precision;  // -1: none
    Shown shown;
    bool diagnostic = false;
};

// Indexed by the number of a Shown value, so both must keep the same order. The state word
// "no_sensor", for example, gives offline, online and online in the first three; the empty last
// one makes discoveryMessages leave out the availability keys.
constexpr std::string_view availabilityTemplates[] = {
    "{{ 'online' if value == 'linked' else 'offline' }}",
    "{{ 'offline' if value in ('no_meter', 'offline') else 'online' }}",
    "{{ 'offline' if value == 'offline' else 'online' }}",
    "",
};

// Works byte by byte, so a letter of several UTF-8 bytes becomes as many underscores. "site/a b"
// becomes "site_a_b": no slash is left that would add a level to the discovery topic.
std::string sanitizedId(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        out.push_back(keep ? c : '_');
    }
    return out;
}

std::vector<Entity> entities(const DiscoveryOptions& o) {
    // The panel's decimals: fixed for the match figures and dBm, after the full scale for watts.
    std::vector<Entity> e = {
        {"sensor", "forward_w", "Forward power", Source::reading, "", "W", "power", "measurement", o.decimals.forward,
         Shown::whileLinked},
        {"sensor", "reflected_w", "Reflected power", Source::reading, "", "W", "power", "measurement",
         o.decimals.reflected, Shown::whileLinked},
        {"sensor", "forward_dbm", "Forward power dBm", Source::reading, "", "dBm", "signal_strength", "measurement", 2,
         Shown::whileLinked},
        {"sensor", "reflected_dbm", "Reflected power dBm", Source::reading, "", "dBm", "signal_strength", "measurement",
         2, Shown::whileLinked},
        {"sensor", "vswr", "VSWR", Source::reading, "", "", "", "measurement", 3, Shown::whileLinked},
        // As the panel and the log show it: 20 log10 rho, so a good match is well below zero.
        {"sensor", "return_loss_db", "Return loss (20 log rho, negative)", Source::reading, "", "dB", "", "measurement",
         2, Shown::whileLinked},
        {"sensor", "match_pct", "Match efficiency", Source::reading, "", "%", "", "measurement", 1, Shown::whileLinked},
        {"sensor", "rho", "Reflection coefficient", Source::reading, "", "", "", "measurement", 3, Shown::whileLinked},
    };
    // Adds seven sensors: min, max and mean for both powers, and vswr_max. The keys put together
    // here, such as forward_w_min, must be the ones readingJson writes, because the value template
    // is made from the key.
    if (o.intervalStatistics) {
        const struct {
            std::string_view key, name;
            int precision;
        } figures[] = {{"forward_w", "Forward power", o.decimals.forward},
                       {"reflected_w", "Reflected power", o.decimals.reflected}};
        for (const auto& f : figures)
            for (std::string_view which : {"min", "max", "mean"})
                e.push_back({"sensor", std::string(f.key) + "_" + std::string(which),
                             std::string(f.name) + " " + std::string(which), Source::reading, "", "W", "power",
                             "measurement", f.precision, Shown::whileLinked});
        e.push_back(
            {"sensor", "vswr_max", "VSWR max", Source::reading, "", "", "", "measurement", 3, Shown::whileLinked});
    }
    // Home Assistant's binary sensors expect ON or OFF by default, so the JSON boolean needs a
    // template of its own.
    e.push_back({"binary_sensor", "overrange", "Over range", Source::reading,
                 "{{ 'ON' if value_json.overrange else 'OFF' }}", "", "problem", "", -1, Shown::whileLinked});
    e.push_back({"binary_sensor", "no_sensor", "No Sensor", Source::state,
                 "{{ 'ON' if value == 'no_sensor' else 'OFF' }}", "", "problem", "", -1, Shown::whileMeterThere});
    // "no_sensor" counts as a standing link too, so a missing sensor turns on the entity above
    // without reporting the meter as disconnected.
    e.push_back({"binary_sensor", "link", "Meter link", Source::state,
                 "{{ 'ON' if value in ('linked', 'no_sensor') else 'OFF' }}", "", "connectivity", "", -1,
                 Shown::whileLoggerRuns});
    // Has no availability condition, so that "offline" can be read as a state instead of the
    // entity becoming unavailable.
    e.push_back({"sensor", "state", "State", Source::state, "", "", "enum", "", -1, Shown::always});
    // The count begins at 0 again with each start; total_increasing lets Home Assistant take such
    // a fall as a reset.
    e.push_back({"sensor", "dropped", "Readings dropped", Source::dropped, "", "", "", "total_increasing", 0,
                 Shown::always, true});
    return e;
}

// "<prefix>/<one level>/<reading|state|dropped>": one of a meter's topics under the prefix.
bool isMeterTopic(std::string_view prefix, std::string_view topic) {
    // The length is tested first, so that reading topic[prefix.size()] stays within the text. The
    // slash must follow directly: prefix "vrx" does not match "vrx2/m1/state".
    if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix || topic[prefix.size()] != '/')
        return false;
    const std::string_view rest = topic.substr(prefix.size() + 1);
    const std::size_t slash = rest.find('/');
    // With prefix "vrx", "vrx/m1/state" leaves "m1/state" and the word "state". "vrx/a/m1/state"
    // leaves the word "a/m1/state" minus its first level, "m1/state", which matches nothing, so
    // the meters of a longer prefix are not taken for this one's.
    if (slash == 0 || slash == std::string_view::npos) return false;
    const std::string_view word = rest.substr(slash + 1);
    return word == "reading" || word == "state" || word == "dropped";
}

}  // namespace

std::string isoUtcTime(std::int64_t utcMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(utcMs)};
    // floor goes towards the earlier day even before 1970, which keeps the time of day from being
    // negative: -1 ms gives 1969-12-31T23:59:59.999Z.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> hms{t - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
    return text;
}

std::string readingJson(const MeterSample& sample, std::string_view meter, const IntervalSummary* interval) {
    Json j;
    if (!meter.empty()) j["meter"] = meter;
    j["time"] = isoUtcTime(sample.utcMs);
    const LogValueFields fields = logValueFields(sample, ".");
    // Keys and fields are paired by position alone, so valueKeys needs an entry for each field of
    // the log. The ordered JSON type writes the keys in the order they are set here.
    for (std::size_t i = 0; i < fields.size(); ++i) j[std::string(valueKeys[i])] = fieldNumber(fields[i]);
    // The panel's "Overrange": forward above full scale, or reflected above its limit.
    j["overrange"] = sample.fwdAboveFullScale || sample.rflOverRange;
    if (interval) {
        const IntervalSummary& s = *interval;
        // Each of the three calls formats one set of figures. The interval has a VSWR figure for
        // its maximum only, so the other two calls pass noValue and their VSWR field is not read.
        const LogValueFields low = asLogged(sample, s.fwdMin, s.rflMin, MeterSample::noValue);
        const LogValueFields high = asLogged(sample, s.fwdMax, s.rflMax, s.vswrMax);
        const LogValueFields mean = asLogged(sample, s.fwdMean, s.rflMean, MeterSample::noValue);
        j["forward_w_min"] = fieldNumber(low[fwdW]);
        j["forward_w_max"] = fieldNumber(high[fwdW]);
        j["forward_w_mean"] = fieldNumber(mean[fwdW]);
        j["reflected_w_min"] = fieldNumber(low[rflW]);
        j["reflected_w_max"] = fieldNumber(high[rflW]);
        j["reflected_w_mean"] = fieldNumber(mean[rflW]);
        j["vswr_max"] = fieldNumber(high[vswrField]);
        j["samples"] = s.samples;
        j["gaps"] = s.gaps;
        j["overrange_samples"] = s.overRange;
    }
    return text(j);
}

std::string_view stateWord(std::uint8_t commState) {
    switch (commState) {
        // A configured meter counts as linked even before its first data; any link state not named
        // here falls to "no_meter".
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

WattDecimals wattDecimals(const MeterSample& sample) {
    WattDecimals d;
    // Before data arrives both decimals stay -1, and the discovery configurations then carry no
    // suggested precision for watts.
    if (sample.commState != commData) return d;
    const MeterState& cfg = sample.config;
    // Without reflected measurement the watt decimals follow the range of each reading; range
    // 0 gives the finest the panel shows, so no range is cut short.
    d.forward = readoutDecimals(cfg, 0, unitW, cfg.fwdFullScale, cfg.offset);
    // Without the reflected feature this stays -1, whatever full scale the configuration holds.
    if (cfg.hasFeature(featureRfl)) d.reflected = readoutDecimals(cfg, 0, unitW, cfg.rflFullScale, cfg.offset);
    return d;
}

std::vector<DiscoveryMessage> discoveryMessages(std::string_view prefix, std::string_view meter,
                                                const DiscoveryOptions& options) {
    // The prefix is part of the identity: the same meter name at two sites is two devices.
    const std::string node = "vrx_" + sanitizedId(prefix) + "_" + sanitizedId(meter);
    // The same block goes into each configuration; its shared identifier is how Home Assistant
    // gathers the entities under one device.
    const Json device = {{"identifiers", Json::array({node})},
                         {"name", "VRX " + std::string(meter)},
                         {"manufacturer", "Varnel"},
                         {"model", "Model 4689"},
                         {"sw_version", options.version}};
    const std::string state = stateTopic(prefix, meter);
    std::vector<DiscoveryMessage> out;
    for (const Entity& e : entities(options)) {
        Json p;
        p["name"] = e.name;
        p["unique_id"] = node + "_" + e.key;
        p["state_topic"] = e.source == Source::reading ? readingTopic(prefix, meter)
                           : e.source == Source::state ? state
                                                       : droppedTopic(prefix, meter);
        // Three cases: an entity's own template comes first; a reading without one picks its key
        // from the JSON, as in "{{ value_json.vswr }}"; state and dropped are plain payloads and
        // need none.
        if (!e.valueTemplate.empty())
            p["value_template"] = e.valueTemplate;
        else if (e.source == Source::reading)
            p["value_template"] = "{{ value_json." + e.key + " }}";
        if (!e.unit.empty()) p["unit_of_measurement"] = e.unit;
        if (!e.deviceClass.empty()) p["device_class"] = e.deviceClass;
        // Home Assistant accepts only listed values for an enum sensor, so each word stateWord can
        // return must stand here, together with offlineWord.
        if (e.deviceClass == "enum") p["options"] = {"linked", "no_sensor", "no_meter", std::string(offlineWord)};
        if (!e.stateClass.empty()) p["state_class"] = e.stateClass;
        // 0 is a real precision, used by the dropped count; only a negative value leaves the key
        // out.
        if (e.precision >= 0) p["suggested_display_precision"] = e.precision;
        if (e.diagnostic) p["entity_category"] = "diagnostic";
        const std::string_view availability = availabilityTemplates[static_cast<int>(e.shown)];
        if (!availability.empty()) {
            // Availability follows the state topic even for entities fed by readings, since the
            // word there tells when the link or the logger is gone. The two payloads must equal
            // what the templates put out.
            p["availability_topic"] = state;
            p["availability_template"] = availability;
            p["payload_available"] = "online";
            p["payload_not_available"] = "offline";
        }
        p["device"] = device;
        // Neither node nor key holds a slash, so the topic has the five levels that
        // discoverySubscription matches, for example homeassistant/sensor/vrx_lab_m1/vswr/config.
        out.push_back({"homeassistant/" + std::string(e.component) + "/" + node + "/" + e.key + "/config", text(p)});
    }
    return out;
}

bool isStaleDiscovery(std::string_view prefix, std::string_view topic, std::string_view payload,
                      const std::set<std::string>& current) {
    // A topic still in use is kept whatever its payload says, so a configuration published a
    // moment ago is not removed.
    if (current.count(std::string(topic)) != 0) return false;
    // Other programs publish under homeassistant/ too. With exceptions turned off, a payload that
    // is no JSON, or is empty, gives a value that is no object and is left alone.
    const Json j = Json::parse(payload, nullptr, false);
    if (!j.is_object()) return false;
    const auto uid = j.find("unique_id");
    if (uid == j.end() || !uid->is_string() || uid->get_ref<const std::string&>().rfind("vrx_", 0) != 0) return false;
    // Either topic is enough: the state and dropped entities have no availability topic and are
    // recognised by state_topic alone.
    for (const char* key : {"availability_topic", "state_topic"}) {
        const auto t = j.find(key);
        if (t != j.end() && t->is_string() && isMeterTopic(prefix, t->get_ref<const std::string&>())) return true;
    }
    return false;
}

}  // namespace vrx::logger
