// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// /metrics: the meters in Prometheus' text exposition format, one family per quantity with a
// "meter" label. A quantity without a value (no reading yet, a meter without reflected
// measurement, a reading over range) has no sample rather than a made-up one.

#include "web/MeterView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::web {

std::string metricsText(const std::vector<MeterView>& meters, std::int64_t nowMs);

}  // namespace vrx::web
