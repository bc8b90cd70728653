// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Conversions.h"

#include <cmath>
#include <limits>

namespace vrx {

namespace {

// Turns powers in watts into readout figures: dBm, a watt unit, or a match figure from the ratio
// of two powers. autoRangePower settles the unit first and leaves the arithmetic to convertPower.
// The functions keep no state, so the range code and the unit have to come from the caller.
double dbm(double watts) {
    // Zero or negative power has no dBm; NaN marks "no value" for the readout and the log.
    if (!(watts > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return 10.0 * std::log10(1000.0 * watts);
}

DisplayUnit wattUnitFor(double watts) {
    if (watts < 0.001) return unitMicroW;
    if (watts < 1.0) return unitMilliW;
    if (watts < 1000.0) return unitW;
    return unitKW;
}

// Codes 2, 5 and 8 straddle two units, so the power decides: code 5 gives mW at 0.5 W and W at 2
// W.
DisplayUnit wattUnitForRange(std::int8_t rangeCode, double power, DisplayUnit unchanged) {
    switch (rangeCode) {
        case 1: return unitMicroW;
        case 2: return power < 0.001 ? unitMicroW : unitMilliW;
        case 3:
        case 4: return unitMilliW;
        case 5: return power < 1.0 ? unitMilliW : unitW;
        case 6:
        case 7: return unitW;
        case 8: return power < 1000.0 ? unitW : unitKW;
        case 9:
        case 10:
        case 11: return unitKW;
        default: return unchanged;
    }
}

}  // namespace

double convertPower(const MeterState& cfg, DisplayUnit unit, double power, double floor) {
    if (belowFloor(power, floor)) {
        if (unit == unitDbm) return dbm(floor);
        // Without reflected measurement a power under the floor goes on to the switch and is
        // converted as it stands.
        if (cfg.hasFeature(featureRfl)) return 0.0;
    }
    switch (unit) {
        case unitDbm: return dbm(power);
        case unitMicroW: return power * 1000000.0;
        case unitMilliW: return power * 1000.0;
        case unitW: return power;
        case unitKW: return power * 0.001;
        default: return 0.0;
    }
}

double autoRangePower(const MeterState& cfg, std::int8_t rangeCode, DisplayUnit& unit, double power, double floor) {
    if (cfg.hasFeature(featureRfl)) {
        if (belowFloor(power, floor)) {
            unit = wattUnitFor(floor);
            return 0.0;
        }
        unit = wattUnitFor(power);
    } else {
        unit = wattUnitForRange(rangeCode, power, unit);
    }
    return convertPower(cfg, unit, power, floor);
}

double matchFigure(const MeterState& cfg, DisplayUnit unit, double fwd, double rfl) {
    if (belowFloor(fwd, cfg.fwdFloor)) fwd = 0.0;
    if (belowFloor(rfl, cfg.rflFloor)) rfl = 0.0;
    // No forward power counts as total reflection. With 100 W forward and 4 W reflected, rho is
    // 0.2, the efficiency 96 %, the VSWR 1.5 and the return loss about -13.98 dB.
    const double rho = fwd > 0.0 ? std::sqrt(rfl / fwd) : 1.0;
    switch (unit) {
        case unitMatchEff: return (1.0 - rho * rho) * 100.0;
        case unitRho: return rho;
        // Rho 1 would divide by zero, so it reads 0.
        case unitVswr: return rho == 1.0 ? 0.0 : (1.0 + rho) / (1.0 - rho);
        // The logarithm of 0 is minus infinity, so a perfect match reads -35.
        case unitRL: return rho == 0.0 ? -35.0 : 20.0 * std::log10(rho);
        default: return 0.0;
    }
}

std::int8_t rangeCodeFromReading(double rflReading) {
    if (!std::isfinite(rflReading)) return 0;
    // fmod is exact, so this is the low byte of the truncated integer however large it is.
    double low = std::fmod(std::trunc(rflReading), 256.0);
    // fmod keeps the sign of its first argument: -3.7 truncates to -3, becomes 253 here and ends
    // as the signed byte -3.
    if (low < 0.0) low += 256.0;
    const auto byte = static_cast<std::uint8_t>(low);
    return static_cast<std::int8_t>(byte);
}

double offsetGain(double offsetDb) { return offsetDb > 0.0 ? std::pow(10.0, offsetDb / 10.0) : 1.0; }

}  // namespace vrx
