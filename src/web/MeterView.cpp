// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/MeterView.h"

#include "display/Conversions.h"
#include "display/DisplayModel.h"

namespace vrx::web {

namespace {

std::string_view unitName(DisplayUnit u) {
    switch (u) {
        case unitMicroW: return "µW";
        case unitMilliW: return "mW";
        case unitW: return "W";
        case unitKW: return "kW";
        case unitRL: return "dB";
        default: return "";
    }
}

// The panel's own writing of a value: five significant digits, no exponent, blank above 99999.
std::string panelText(int decimals, double value) {
    // Built anew for each value, so nothing shown before can affect the text.
    DisplayModel model(".");
    model.showFwdValue(decimals, value);
    return model.text(fwdDisplay).text;
}

// Shared by VSWR and return loss, told apart by unit. A meter without the reflected feature gets
// an empty Readout, unlike an over-range one, which gets the blank text with its unit.
Readout matchReadout(const MeterSample& s, DisplayUnit unit) {
    const MeterState& cfg = s.config;
    if (!cfg.hasFeature(featureRfl)) return {};
    const std::string unitText(unitName(unit));
    // The figure needs both powers, so either one over range blanks it.
    if (s.fwdOverRange || s.rflOverRange) return {std::string(blankReadout), unitText};
    const double gain = offsetGain(cfg.offset);
    const double value = matchFigure(cfg, unit, s.fwdReading * gain, s.rflReading * gain);
    return {panelText(readoutDecimals(cfg, 0, unit, cfg.fwdFullScale, cfg.offset), value), unitText};
}

}  // namespace

// The return after the switch answers for a value outside the enumerators. A new LinkView needs a
// case here and in linkText and linkNumber.
std::string_view linkWord(LinkView link) {
    switch (link) {
        case LinkView::linked: return "linked";
        case LinkView::noSensor: return "no_sensor";
        case LinkView::noMeter: return "no_meter";
        case LinkView::reconnecting: return "reconnecting";
    }
    return "no_meter";
}

std::string_view linkText(LinkView link) {
    switch (link) {
        case LinkView::linked: return "Linked";
        case LinkView::noSensor: return "No Sensor";
        case LinkView::noMeter: return "No VRX";
        case LinkView::reconnecting: return "Reconnecting";
    }
    return "No VRX";
}

// These numbers are spelled out in linkNumberHelp, so the two must change together.
int linkNumber(LinkView link) {
    switch (link) {
        case LinkView::linked: return 1;
        case LinkView::noSensor: return 2;
        case LinkView::noMeter: return 0;
        case LinkView::reconnecting: return 3;
    }
    return 0;
}

const char* const linkNumberHelp =
    "Link state of the meter: 0 no meter answers (No VRX), 1 linked, 2 no sensor, 3 the port is being reopened.";

// Returns an empty Readout when the meter lacks the feature for the direction asked for.
Readout powerReadout(const MeterSample& s, bool forward) {
    const MeterState& cfg = s.config;
    const bool reflected = cfg.hasFeature(featureRfl);
    if (forward ? !cfg.hasFeature(featureFwd) : !reflected) return {};
    // As the panel: the reading as received, times the offset gain, in the unit it calls for.
    const double power = (forward ? s.fwdReading : s.rflReading) * offsetGain(cfg.offset);
    // Without the reflected feature the range code is taken from the reflected reading; with it
    // that reading is a power, and the code is 0. matchReadout can pass 0 outright because it has
    // already required the feature.
    const std::int8_t rangeCode = reflected ? 0 : rangeCodeFromReading(s.rflReading);
    DisplayUnit unit = unitAutoW;
    // unit goes in as unitAutoW; if it is still that afterwards, no unit was settled and the
    // readout is blank without one.
    const double value = autoRangePower(cfg, rangeCode, unit, power, forward ? cfg.fwdFloor : cfg.rflFloor);
    if (unit == unitAutoW) return {std::string(blankReadout), ""};
    const std::string unitText(unitName(unit));
    // Tested only after the ranging, so that an over-range readout still names its unit.
    if (forward ? s.fwdOverRange : s.rflOverRange) return {std::string(blankReadout), unitText};
    // The decimals depend on the unit settled above, so this has to follow autoRangePower.
    const int decimals =
        readoutDecimals(cfg, rangeCode, unit, forward ? cfg.fwdFullScale : cfg.rflFullScale, cfg.offset);
    return {panelText(decimals, value), unitText};
}

Readout vswrReadout(const MeterSample& s) { return matchReadout(s, unitVswr); }
Readout returnLossReadout(const MeterSample& s) { return matchReadout(s, unitRL); }

}  // namespace vrx::web
