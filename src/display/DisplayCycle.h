// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 500 ms display cycle of the main window and its two units keys. Each tick looks at the
// link state code and the latest readings, brings the display model up to date, hands the
// tick's sample to the subscribers of `samples`, and while no meter is linked asks the link
// to interrogate again. It draws nothing and owns no timer: the window calls
// displayTimerTimer() from its timer, then renders the model and applies the button states.

#include "base/MeterSample.h"
#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "display/Conversions.h"
#include "display/DisplayModel.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vrx {

// Units the keys step through, each list ending with 0.
inline constexpr std::uint8_t unitCycle[] = {unitMatchEff, unitRho, unitVswr, unitRL, unitDbm, unitAutoW, 0};
inline constexpr std::uint8_t powerUnits[] = {unitDbm, unitAutoW, 0};

bool unitInList(std::uint8_t unit, const std::uint8_t* list);

// What the tick decides for the two buttons beside the display area.
struct PanelButtons {
    bool setupVisible = true;  // "KNT Setup"
    bool setupEnabled = false;
    bool offsetVisible = false;  // "OffSet" stays hidden
};

class DisplayCycle {
public:
    DisplayCycle(const MeterState& state, const RegionalSettings& regional);

    // One tick with the link's latest readings (the link's own, which stay current while a
    // subscriber's message box is open).
    void displayTimerTimer(const LinkReadings& readings);
    // One refresh of both readouts and the field texts from a data-state sample (the tick
    // calls it in the data state).
    void updateReadouts(const MeterSample& sample);

    void btnFwdUnitsClick();
    void btnRflUnitsClick();
    DisplayUnit nextUnit(DisplayUnit unit) const;
    // Units chosen in an earlier run: a readout takes its unit back when it is one that the
    // units keys choose, as a power or as a match figure like a key press would; any other
    // value (a damaged setting) leaves the readout's unit as it is.
    void restoreUnits(int fwd, int rfl);

    // Writes "I" when the port is open; empty until the window fills it, and not called
    // while empty.
    std::function<void()> sendInterrogation;

    // Every tick, in every state, hands its sample to these subscribers: after the display
    // model is up to date and before the interrogation, so a subscriber's message comes
    // before anything the tick writes to the meter.
    SampleStream samples;
    // The time of each sample; empty reads the system clock.
    std::function<SampleTime()> clock = sampleTimeNow;

    const DisplayModel& model() const { return model_; }
    DisplayModel& model() { return model_; }
    const PanelButtons& buttons() const { return buttons_; }

    // Readout selections.
    DisplayUnit fwdUnit = unitAutoW;
    DisplayUnit rflUnit = unitAutoW;
    std::uint8_t fwdIsPower = 1;
    std::uint8_t rflIsPower = 1;
    // The meter's range number from the last shown forward reading (meters without reflected
    // measurement only).
    std::int8_t rangeCode = 0;

    // Memory of the cycle.
    std::uint8_t prevCommState = 0;
    std::uint8_t prevElemType = 0;
    std::uint8_t prevMeasType = 0;
    std::int32_t linkTicks = 0;

private:
    // A readout's selection, kept over a no-sensor spell.
    struct Selection {
        DisplayUnit unit;
        std::uint8_t isPower;
    };
    // Leaving the no-sensor state puts back the selections it replaced.
    void restoreSelections();

    // The value of one readout: a power (lighting its "Fwd"/"Rfl" legend) or a match figure.
    // An auto-ranging unit comes back resolved.
    double readoutValue(DisplayUnit& unit, bool isPower, std::uint16_t legend, double power, double floor, double fwd,
                        double rfl);

    const MeterState& state_;
    DisplayModel model_;
    PanelButtons buttons_;
    // The selections in force when the no-sensor state was entered; each is dropped once it
    // is put back or a units key chooses from it.
    std::optional<Selection> fwdBeforeNoSensor_;
    std::optional<Selection> rflBeforeNoSensor_;
};

}  // namespace vrx
