// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The block of shared state that the main window carries: the link state code and the
// meter configuration. The meter link writes it; the display and the data log read it.
// Plain data, handed by reference to the logic that needs it.

#include <cstdint>

namespace vrx {

// Link state codes held in MeterState::commState. Zero is never used.
enum CommState : std::uint8_t {
    commNoMeter = 1,     // no meter answering
    commConfigured = 2,  // configuration received, polling, no data reply yet
    commNoSensor = 3,    // the meter reported that no sensor is attached
    commData = 4,        // data replies are arriving
};

struct MeterState {
    std::uint8_t commState = commNoMeter;
    float fwdFullScale = 0.0f;  // W
    float rflFullScale = 0.0f;  // W, always fwdFullScale / fwdRflRatio
    float fwdRflRatio = 10.0f;
    std::uint16_t features = 0;  // feature bit set
    std::uint8_t elemType = 0;
    std::uint8_t measType = 0;
    std::int32_t setupNum = 0;
    float offset = 0.0f;    // dB
    double fwdFloor = 0.0;  // W: smallest forward power the meter resolves
    double rflFloor = 0.0;  // W: smallest reflected power the meter resolves

    bool hasFeature(std::uint16_t mask) const { return (features & mask) != 0; }

    // Sets both reading floors from a dynamic range in dB, using the full scales that hold
    // now; later full-scale changes do not move the floors.
    void setDynRange(double dynRange);
};

// What the meter link keeps of the last data reply (fields of the meter-link form).
struct LinkReadings {
    double fwdReading = 0.0;  // W
    double rflReading = 0.0;  // W, or the range number on a meter without reflected power
    bool linked = false;      // configuration complete and data polling running
};

}  // namespace vrx
