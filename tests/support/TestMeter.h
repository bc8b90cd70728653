// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The meter most value tests use: a 100 W sensor with a 10 W reflected range and 50 dB of
// dynamic range (floors 1 mW and 0.1 mW), in the data state.

#include "base/MeterState.h"

#include <cstdint>

namespace vrx::test {

inline MeterState meter(std::uint16_t features, float offset = 0.0f) {
    MeterState s;
    s.commState = commData;
    s.fwdFullScale = 100.0f;
    s.fwdRflRatio = 10.0f;
    s.rflFullScale = 10.0f;
    s.features = features;
    s.offset = offset;
    s.setDynRange(50);
    return s;
}

}  // namespace vrx::test
