// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebDocuments.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vrx::web {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN and no infinity, so both become null: 1.5 stays 1.5, an infinite VSWR is null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Only an empty text gives null. A blanked readout has its dashes as text and so stays an object.
Json readoutJson(const Readout& r) {
    if (r.text.empty()) return nullptr;
    return Json{{"text", r.text}, {"unit", r.unit}};
}

// The one builder behind meterJson and metersJson, so a meter looks the same in both. The ordered
// Json writes the keys in the order they are first assigned here.
Json meterObject(const MeterView& m, std::int64_t nowMs) {
    Json j;
    j["name"] = m.name;
    j["state"] = linkWord(m.link);
    j["state_text"] = linkText(m.link);
    // In a gap over_range is false, although the old reading is still given below. The optional is
    // read only after this test has found it filled.
    const bool live = m.link == LinkView::linked && m.reading;
    j["over_range"] = live && (m.reading->fwdAboveFullScale || m.reading->rflOverRange);
    j["alarms"] = m.alarms;
    if (m.reading) {
        const MeterSample& s = *m.reading;
        Json r;
        r["time"] = static_cast<double>(s.utcMs) / 1000.0;
        r["forward_w"] = number(s.fwdPower);
        r["forward_dbm"] = number(s.fwdDbm);
        r["reflected_w"] = number(s.rflPower);
        r["reflected_dbm"] = number(s.rflDbm);
        r["match_pct"] = number(s.matchEff);
        r["rho"] = number(s.rho);
        r["vswr"] = number(s.vswr);
        r["return_loss_db"] = number(s.returnLoss);
        r["forward"] = readoutJson(powerReadout(s, true));
        r["reflected"] = readoutJson(powerReadout(s, false));
        r["vswr_text"] = readoutJson(vswrReadout(s));
        r["return_loss"] = readoutJson(returnLossReadout(s));
        j["reading"] = std::move(r);
        j["age_s"] = static_cast<double>(std::max<std::int64_t>(0, nowMs - s.utcMs)) / 1000.0;
    } else {
        j["reading"] = nullptr;
        j["age_s"] = nullptr;
    }
    j["records"] = m.records;
    j["reconnects"] = m.reconnects;
    j["garbled_replies"] = m.garbledReplies;
    // Both branches are made Json, since the conditional operator needs one common type.
    j["mqtt_dropped"] = m.mqttDropped ? Json(*m.mqttDropped) : Json(nullptr);
    return j;
}

}  // namespace

std::string meterJson(const MeterView& meter, std::int64_t nowMs) {
    // The -1 puts everything on one line. The replace handler turns bytes that are not valid
    // UTF-8, say in a name, into U+FFFD; the library's default would throw.
    return meterObject(meter, nowMs).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string metersJson(const std::vector<MeterView>& meters, std::int64_t nowMs, std::string_view instance) {
    // An explicit array, so that a call without meters gives [] and not null.
    Json list = Json::array();
    for (const MeterView& m : meters) list.push_back(meterObject(m, nowMs));
    Json j;
    j["time"] = static_cast<double>(nowMs) / 1000.0;
    if (!instance.empty()) j["instance"] = std::string(instance);
    j["meters"] = std::move(list);
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string historyJson(const History& h) {
    Json j;
    j["meter"] = h.meter;
    j["from"] = h.from;
    j["to"] = h.to;
    j["bucket_s"] = h.bucket;
    j["t"] = h.times;
    for (const HistorySeries& s : h.series) {
        Json mins = Json::array();
        Json maxs = Json::array();
        for (const auto& b : s.minMax) {
            // An empty bucket adds a null instead of being skipped, so entry i of both lists still
            // belongs to bucket i.
            mins.push_back(b ? number(b->first) : Json(nullptr));
            maxs.push_back(b ? number(b->second) : Json(nullptr));
        }
        // The series' keys share the top level with the fixed ones, so a series with the key "t"
        // would replace the times.
        j[s.key] = Json{{"min", std::move(mins)}, {"max", std::move(maxs)}};
    }
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string errorJson(std::string_view reason) {
    return Json{{"error", std::string(reason)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vrx::web
