// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/DisplayCycle.h"

#include "display/Samples.h"

namespace vrx {

// Advances the display one tick at a time: the link state selects what the model shows, the sample
// goes to the subscribers, and the state just handled is remembered so that the next tick can tell
// an entry from a stay. In the data state updateReadouts turns the sample into numbers through
// readoutValue. The units keys change only the selection, which the next data tick shows. During a
// no-sensor spell the user's selections are parked, and either restoreSelections or a units key
// takes them back.
bool unitInList(std::uint8_t unit, const std::uint8_t* list) {
    // The terminator ends the search before it is compared, so unitNone is never found in a list.
    for (; *list != 0; ++list)
        if (*list == unit) return true;
    return false;
}

// The meter state is kept by reference, so it must outlive the cycle, and each tick sees its
// current values.
DisplayCycle::DisplayCycle(const MeterState& state, const RegionalSettings& regional)
    : state_(state), model_(regional.decimalSeparator) {}

void DisplayCycle::displayTimerTimer(const LinkReadings& readings) {
    // Read once, so that the branch taken and the state remembered at the end agree even if a
    // subscriber's work changes the link state during the tick.
    const std::uint8_t commState = state_.commState;
    const bool entering = commState != prevCommState;
    const bool reflected = state_.hasFeature(featureRfl);
    const MeterSample sample = makeSample(clock ? clock() : sampleTimeNow(), state_, readings);
    // Restoring comes before the branches, so a step from no sensor straight to data already shows
    // the user's own units in this tick.
    if (entering && prevCommState == commNoSensor) restoreSelections();

    if (commState == commNoMeter && entering) {
        model_.clearDisplay();
        model_.showAnnunciator(code::noVRX);
        prevMeasType = 0;
        linkTicks = 0;
        buttons_ = {reflected, false, false};
    } else if (commState == commNoSensor && entering) {
        model_.clearDisplay();
        model_.showAnnunciator(code::noSensor);
        // The spell needs µW forward and a match figure reflected; the user's choice comes
        // back when it ends.
        fwdBeforeNoSensor_ = Selection{fwdUnit, fwdIsPower};
        rflBeforeNoSensor_ = Selection{rflUnit, rflIsPower};
        fwdUnit = unitMicroW;
        model_.fwdUnitShown = unitNone;  // clearDisplay has hidden its annunciators
        fwdIsPower = 1;
        rflIsPower = 0;
        model_.setText(rflDisplay, "");
        prevMeasType = 0;
        linkTicks = 0;
        // This is the one branch that can enable the setup button, and it does so only on a meter
        // with reflected measurement.
        buttons_ = {reflected, reflected, false};
    } else if (commState == commData) {
        buttons_ = {reflected, false, false};
        model_.hideAnnunciator(code::noVRX);
        model_.hideAnnunciator(code::noSensor);
        if (entering) {
            prevMeasType = 0;
            linkTicks = 0;
            model_.showFeatureAnnunciators(state_);
        }
        if (prevElemType != state_.elemType) model_.showElemType(state_.elemType);
        if (prevMeasType != state_.measType) model_.showMeasType(state_.measType);
        updateReadouts(sample);
    }
    samples.publish(sample);

    // Common tail, every state.
    if (!readings.linked) {
        if (sendInterrogation) sendInterrogation();
        // Forgetting the type makes the next data tick draw a nonzero one again.
        prevMeasType = 0;
    } else {
        ++linkTicks;
        // After entry to the data state with the link up, the count is 1 at the end of the first
        // tick and 2 at the end of the second. A nonzero measurement type is therefore drawn on
        // both, and from the third tick on only when it changes.
        if (linkTicks > 1) {
            prevMeasType = state_.measType;
            prevElemType = state_.elemType;
        }
    }
    prevCommState = commState;
}

// A match figure needs both powers whichever readout shows it, hence fwd and rfl beside the
// readout's own power. The legend goes dark for a match figure because the number is then not a
// power.
double DisplayCycle::readoutValue(DisplayUnit& unit, bool isPower, std::uint16_t legend, double power, double floor,
                                  double fwd, double rfl) {
    if (isPower) {
        model_.showAnnunciator(legend);
        return unit == unitAutoW ? autoRangePower(state_, rangeCode, unit, power, floor)
                                 : convertPower(state_, unit, power, floor);
    }
    model_.hideAnnunciator(legend);
    return matchFigure(state_, unit, fwd, rfl);
}

void DisplayCycle::updateReadouts(const MeterSample& sample) {
    const bool reflected = state_.hasFeature(featureRfl);
    // The readouts convert the readings as received, not the sample's limited powers: a
    // blanked readout still shows the unit its reading calls for.
    double fwd = sample.fwdReading;
    double rfl = sample.rflReading;

    const bool fwdOver = sample.fwdOverRange;
    const bool rflOver = sample.rflOverRange;
    if (sample.fwdAboveFullScale || rflOver)
        model_.showAnnunciator(code::overRange);
    else
        model_.hideAnnunciator(code::overRange);

    // A power readout blanks on its own over-range; a match figure uses both readings.
    const bool fwdShown = !fwdOver && (fwdIsPower == 1 || !rflOver);
    const bool rflShown = !rflOver && (rflIsPower == 1 || !fwdOver);

    // The gain comes after the over-range flags are taken from the sample. An offset of 10 dB
    // turns 2 W into 20 W; both readings scale alike, so their ratio stays the same.
    const double gain = offsetGain(state_.offset);
    fwd *= gain;
    rfl *= gain;

    if (state_.hasFeature(featureFwd)) {
        // Auto-ranging overwrites the unit it is given, so it gets a copy. fwdUnit stays unitAutoW
        // and the next reading can range afresh.
        DisplayUnit u = fwdUnit;
        const double value = readoutValue(u, fwdIsPower == 1, code::fwd, fwd, state_.fwdFloor, fwd, rfl);
        model_.showFwdUnit(u);
        if (fwdShown) {
            // The unit above was chosen with the range code of an earlier reading; the
            // decimals follow this one.
            if (!reflected) rangeCode = rangeCodeFromReading(sample.rflReading);
            model_.showFwdValue(readoutDecimals(state_, rangeCode, u, state_.fwdFullScale, state_.offset), value);
        } else {
            model_.blankFwd();
        }
    }

    if (reflected) {
        DisplayUnit u = rflUnit;
        const double value = readoutValue(u, rflIsPower == 1, code::rfl, rfl, state_.rflFloor, fwd, rfl);
        model_.showRflUnit(u);
        if (rflShown)
            model_.showRflValue(readoutDecimals(state_, rangeCode, u, state_.rflFullScale, state_.offset), value);
        else
            model_.blankRfl();
    } else {
        model_.hideAnnunciator(code::rfl);
    }

    model_.showSetupText(state_);
    model_.showOffsetText(state_.offset);
}

// A readout whose key was pressed during the spell has nothing parked, so the key's choice stands.
void DisplayCycle::restoreSelections() {
    if (fwdBeforeNoSensor_) {
        fwdUnit = fwdBeforeNoSensor_->unit;
        fwdIsPower = fwdBeforeNoSensor_->isPower;
        fwdBeforeNoSensor_.reset();
    }
    if (rflBeforeNoSensor_) {
        rflUnit = rflBeforeNoSensor_->unit;
        rflIsPower = rflBeforeNoSensor_->isPower;
        rflBeforeNoSensor_.reset();
    }
}

// Without reflected measurement the key toggles between dBm and automatic watts. Otherwise it
// follows unitCycle and wraps: unitRL leads to unitDbm, unitAutoW to unitMatchEff, and a unit
// outside the list, such as unitMicroW, to the first entry.
DisplayUnit DisplayCycle::nextUnit(DisplayUnit unit) const {
    if (!state_.hasFeature(featureRfl)) return unit == unitAutoW ? unitDbm : unitAutoW;
    for (const std::uint8_t* u = unitCycle; *u != 0; ++u)
        if (*u == unit) return static_cast<DisplayUnit>(u[1] != 0 ? u[1] : unitCycle[0]);
    return static_cast<DisplayUnit>(unitCycle[0]);
}

void DisplayCycle::btnFwdUnitsClick() {
    if (!state_.hasFeature(featureFwd)) return;
    // During a no-sensor spell the key steps on from the user's own choice.
    if (fwdBeforeNoSensor_) {
        // Only the unit is taken back, since the power flag is worked out again from the new unit
        // below.
        fwdUnit = fwdBeforeNoSensor_->unit;
        fwdBeforeNoSensor_.reset();
    }
    fwdUnit = nextUnit(fwdUnit);
    fwdIsPower = unitInList(fwdUnit, powerUnits) ? 1 : 0;
}

void DisplayCycle::btnRflUnitsClick() {
    if (!state_.hasFeature(featureRfl)) return;
    if (rflBeforeNoSensor_) {
        rflUnit = rflBeforeNoSensor_->unit;
        rflBeforeNoSensor_.reset();
    }
    rflUnit = nextUnit(rflUnit);
    rflIsPower = unitInList(rflUnit, powerUnits) ? 1 : 0;
}

void DisplayCycle::restoreUnits(int fwd, int rfl) {
    auto restore = [](int saved, DisplayUnit& unit, std::uint8_t& isPower) {
        // The range is checked before the cast, because 262 narrowed to a byte would be 6 and pass
        // for unitDbm.
        if (saved <= 0 || saved > 255 || !unitInList(static_cast<std::uint8_t>(saved), unitCycle)) return;
        unit = static_cast<DisplayUnit>(saved);
        isPower = unitInList(unit, powerUnits) ? 1 : 0;
    };
    restore(fwd, fwdUnit, fwdIsPower);
    restore(rfl, rflUnit, rflIsPower);
}

}  // namespace vrx
