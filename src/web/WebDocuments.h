// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON of the remote view: the meters now (/api/meters, and each live update of the
// dashboard), and a meter's history in min/max buckets. Times are seconds since 1970 (UTC);
// a value that does not exist is null.

#include "web/MeterView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx::web {

// One meter: {"name":..,"state":..,"state_text":..,"over_range":..,"alarms":[..],
// "reading":{..} or null,"age_s":..,"records":..,...}. `nowMs` gives the reading's age.
std::string meterJson(const MeterView& meter, std::int64_t nowMs);
// {"time":..,"meters":[..]}, with "instance":.. when one is given (the event stream's first
// event names the program's run, so that the page knows a restart).
std::string metersJson(const std::vector<MeterView>& meters, std::int64_t nowMs, std::string_view instance = {});

struct HistorySeries {
    std::string key;  // "forward_w", ...
    // Per bucket the smallest and the largest value in it; none where it holds no value.
    std::vector<std::optional<std::pair<double, double>>> minMax;
};
struct History {
    std::string meter;
    double from = 0;            // s
    double to = 0;              // s
    double bucket = 0;          // s, the width of one bucket
    std::vector<double> times;  // each bucket's start, s
    std::vector<HistorySeries> series;
};
// {"meter":..,"from":..,"to":..,"bucket_s":..,"t":[..],"forward_w":{"min":[..],"max":[..]},..}
std::string historyJson(const History& history);

// {"error":"..."}: the reason only, never a path or an internal detail.
std::string errorJson(std::string_view reason);

}  // namespace vrx::web
