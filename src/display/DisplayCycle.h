#pragma once
// The 500 ms display cycle of the main window and its two units keys. Each tick looks at the
// link state code and the latest readings and brings the display model up to date; while no
// meter is linked it asks the link to interrogate again. It draws nothing and owns no timer:
// the window calls displayTimerTimer() from its timer, then renders the model and applies
// the button states.

#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "display/Conversions.h"
#include "display/DisplayModel.h"

#include <cstdint>
#include <functional>

namespace vrx {

// Units the keys step through, each list ending with 0.
inline constexpr std::uint8_t unitCycle[] = {unitMatchEff, unitRho, unitVswr, unitRL, unitDbm, unitAutoW, 0};
inline constexpr std::uint8_t powerUnits[] = {unitDbm, unitAutoW, 0};

bool unitInList(std::uint8_t unit, const std::uint8_t* list);

// What the tick decides for the two buttons beside the display area.
struct PanelButtons {
    bool setupVisible = true;   // "KNT Setup"
    bool setupEnabled = false;
    bool offsetVisible = false; // "OffSet" stays hidden
};

class DisplayCycle {
public:
    DisplayCycle(const MeterState& state, const RegionalSettings& regional);

    // One tick with the link's latest readings.
    void displayTimerTimer(const LinkReadings& readings);
    // One refresh of both readouts and the field texts (the tick calls it in the data state).
    void updateReadouts(const LinkReadings& readings);

    void btnFwdUnitsClick();
    void btnRflUnitsClick();
    DisplayUnit nextUnit(DisplayUnit unit) const;

    // Call-outs, empty until the window fills them. sendInterrogation writes "I" when the
    // port is open; loggingHook counts a data-state tick towards the log interval and writes
    // a record when one is due. Neither is called while empty.
    std::function<void()> sendInterrogation;
    std::function<void()> loggingHook;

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
    // The value of one readout: a power (lighting its "Fwd"/"Rfl" legend) or a match figure.
    // An auto-ranging unit comes back resolved.
    double readoutValue(DisplayUnit& unit, bool isPower, std::uint16_t legend, double power,
                        double floor, double fwd, double rfl);

    const MeterState& state_;
    DisplayModel model_;
    PanelButtons buttons_;
};

}  // namespace vrx
