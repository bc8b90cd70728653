// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Samples.h"

#include "display/Conversions.h"

namespace vrx {

namespace {

// The reading held at its over-range limit; NaN passes unchanged.
double limited(double reading, double fullScale) {
    const double limit = overRangeLimit(fullScale);
    return reading > limit ? limit : reading;
}

}  // namespace

MeterSample makeSample(const SampleTime& when, const MeterState& cfg, const LinkReadings& readings) {
    MeterSample s;
    s.utcMs = when.utcMs;
    s.local = when.local;
    s.commState = cfg.commState;
    s.linked = readings.linked;
    s.fwdReading = readings.fwdReading;
    s.rflReading = readings.rflReading;
    s.config = cfg;
    // Outside the data state the readings are those of an earlier data reply, if any.
    if (cfg.commState != commData) return s;

    const bool reflected = cfg.hasFeature(featureRfl);
    s.fwdOverRange = !(s.fwdReading <= overRangeLimit(cfg.fwdFullScale));
    s.rflOverRange = reflected && !(s.rflReading <= overRangeLimit(cfg.rflFullScale));
    s.fwdAboveFullScale = !(s.fwdReading <= static_cast<double>(cfg.fwdFullScale));

    const double gain = offsetGain(cfg.offset);
    s.fwdPower = limited(s.fwdReading, cfg.fwdFullScale) * gain;
    s.fwdDbm = convertPower(cfg, unitDbm, s.fwdPower, cfg.fwdFloor);
    // Without reflected measurement the second value is a range number: no power, no match.
    if (!reflected) return s;
    s.rflPower = limited(s.rflReading, cfg.rflFullScale) * gain;
    s.rflDbm = convertPower(cfg, unitDbm, s.rflPower, cfg.rflFloor);
    s.matchEff = matchFigure(cfg, unitMatchEff, s.fwdPower, s.rflPower);
    s.rho = matchFigure(cfg, unitRho, s.fwdPower, s.rflPower);
    s.vswr = matchFigure(cfg, unitVswr, s.fwdPower, s.rflPower);
    s.returnLoss = matchFigure(cfg, unitRL, s.fwdPower, s.rflPower);
    return s;
}

}  // namespace vrx
