// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions of the meter's readings (watts) into what the readouts and the log show: power
// in dBm or a watt unit, the automatic watt unit, and the match figures computed from the
// ratio of reflected to forward power. Plain arithmetic with no side effects; the meter
// configuration comes in as an argument.

#include "base/MeterState.h"

#include <cstdint>

namespace vrx {

// What a readout shows. The same codes serve the forward and the reflected readout; values
// outside 0..11 can occur (a unit that is in no table) and convert to 0.
enum DisplayUnit : std::uint8_t {
    unitNone = 0,
    unitMatchEff = 1,  // match efficiency in %
    unitRho = 2,       // reflection coefficient
    unitVswr = 3,
    unitDbr = 4,  // never computed, never chosen by a key
    unitRL = 5,   // return loss, 20 log10 rho (zero or negative up to rho 1)
    unitDbm = 6,
    unitMicroW = 7,
    unitMilliW = 8,
    unitW = 9,
    unitKW = 10,
    unitAutoW = 11,  // µW, mW, W or kW chosen per reading
};

// Feature bits of MeterState::features that the display tests.
inline constexpr std::uint16_t featureFwd = 1;  // forward readout and its key
inline constexpr std::uint16_t featureRfl = 2;  // the meter measures reflected power

// True for a power under the floor, and for a power that is not a number.
inline bool belowFloor(double power, double floor) { return !(power >= floor); }

// Power in the given unit. Under the floor a meter with reflected measurement reads 0 in the
// watt units; dBm always reads 10 log10(1000 max(power, floor)). When that has no value (both
// at or below zero, as before the first "DynRange"), the result is NaN: "no value".
double convertPower(const MeterState& cfg, DisplayUnit unit, double power, double floor);

// Chooses the watt unit for a reading and converts it. `unit` comes in as unitAutoW and goes
// out as 7..10, or stays unitAutoW (then the result is 0) when a meter without reflected
// measurement has reported no usable range yet. `rangeCode` is the meter's range number kept
// by the display cycle (used only without reflected measurement).
double autoRangePower(const MeterState& cfg, std::int8_t rangeCode, DisplayUnit& unit, double power, double floor);

// Match efficiency %, rho, VSWR or return loss from forward and reflected power in W. Readings
// under their floors count as 0. rho is not clamped: more reflected than forward power gives
// rho above 1 and the figures that follow from it.
double matchFigure(const MeterState& cfg, DisplayUnit unit, double fwd, double rfl);

// The meter's range number carried in the second value of a reading on a meter without
// reflected measurement: the low 8 bits of the value truncated toward zero, as a signed byte.
// A value that is not finite gives 0 (no range known).
std::int8_t rangeCodeFromReading(double rflReading);

// 10^(offset/10) for a positive offset in dB, else 1: the gain applied to readings and full
// scales.
double offsetGain(double offsetDb);

// A reading above this limit is over range and its readout goes blank.
inline double overRangeLimit(double fullScale) { return 1.2 * fullScale; }

}  // namespace vrx
