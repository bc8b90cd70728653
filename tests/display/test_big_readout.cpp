// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The big readout's content (what the panel's model shows, the states and the alarms) and
// its layout (digits of a third of the height; everything within the window).
#include <gtest/gtest.h>

#include "display/BigReadout.h"
#include "display/DisplayCycle.h"

#include "support/TestMeter.h"

namespace vrx {
namespace {

TEST(BigReadoutContent, ThePanelsReadoutsUnitsModesAndStates) {
    MeterState meter = test::meter(3);
    RegionalSettings regional;
    DisplayCycle cycle(meter, regional);
    meter.commState = commData;
    meter.measType = 2;
    for (int i = 0; i < 3; ++i) cycle.displayTimerTimer(LinkReadings{47.25, 1.06, true});
    BigReadoutContent c = bigReadoutContent(cycle.model(), false, {});
    EXPECT_EQ(c.fwdText, cycle.model().text(fwdDisplay).text);
    EXPECT_EQ(c.rflText, cycle.model().text(rflDisplay).text);
    EXPECT_FALSE(c.fwdText.empty());
    EXPECT_EQ(c.fwdUnit, "W");
    EXPECT_TRUE(c.states.empty());

    // The units keys' choices: the next unit the panel shows is the big readout's too.
    cycle.btnRflUnitsClick();
    cycle.displayTimerTimer(LinkReadings{47.25, 1.06, true});
    c = bigReadoutContent(cycle.model(), false, {});
    EXPECT_EQ(c.rflText, cycle.model().text(rflDisplay).text);
    EXPECT_NE(c.rflUnit, "W");
    EXPECT_FALSE(c.rflUnit.empty());

    // Over range, no sensor, no meter, reconnecting: in words, with the alarms.
    for (int i = 0; i < 2; ++i) cycle.displayTimerTimer(LinkReadings{1e6, 1.06, true});
    c = bigReadoutContent(cycle.model(), false, {"VSWR above 2: 2.333"});
    EXPECT_EQ(c.states, std::vector<std::string>{"OVERRANGE"});
    EXPECT_EQ(c.alarms, std::vector<std::string>{"VSWR above 2: 2.333"});
    meter.commState = commNoSensor;
    for (int i = 0; i < 2; ++i) cycle.displayTimerTimer(LinkReadings{});
    EXPECT_EQ(bigReadoutContent(cycle.model(), false, {}).states, std::vector<std::string>{"NO SENSOR"});
    meter.commState = commNoMeter;
    for (int i = 0; i < 2; ++i) cycle.displayTimerTimer(LinkReadings{});
    EXPECT_EQ(bigReadoutContent(cycle.model(), true, {}).states, (std::vector<std::string>{"NO VRX", "RECONNECTING"}));
}

struct LayoutCase {
    const char* what;
    int width, height, states, alarms;
    double fwdAdvance;  // the forward text and unit across, per pixel of the font
    bool readouts;
    bool thirdOfHeight;  // the forward digits at least a third of the window's height
};

TEST(BigReadoutLayout, DigitsOfAThirdOfTheHeightAndEverythingInside) {
    ReadoutMetrics m;  // Liberation Sans Bold, roughly
    m.line = 1.15;
    m.digit = 0.72;
    m.rflAdvance = 3.5;
    const LayoutCase cases[] = {
        {"24\" full HD, 47.25 W", 1920, 1080, 0, 0, 3.4, true, true},
        {"full HD with an alarm and a state", 1920, 1080, 1, 1, 3.4, true, true},
        {"full HD with four alarms and a state", 1920, 1080, 1, 4, 3.4, true, true},
        {"more alarms than lines", 1920, 1080, 1, 9, 3.4, true, true},
        {"4:3: the width limits, with the unit beside", 1024, 768, 0, 2, 3.4, true, false},
        {"the window's first size", 960, 540, 1, 1, 3.4, true, true},
        {"the blank readout across full HD", 1920, 1080, 0, 0, 5.2, true, false},
        {"a narrow window: the width limits", 400, 600, 0, 0, 3.4, true, false},
        {"no readouts: the states instead", 1920, 1080, 1, 2, 3.4, false, false},
        {"the smallest window", 320, 180, 1, 4, 3.4, true, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        m.fwdAdvance = c.fwdAdvance;
        const BigReadoutLayout l = bigReadoutLayout(c.width, c.height, m, c.states, c.alarms, c.readouts);
        const int total = 2 * l.margin + l.modes.height + l.fwd.height + l.rfl.height + l.state.height +
                          l.alarm.height * l.alarmLines;
        EXPECT_LE(total, c.height);
        EXPECT_LE(l.alarmLines, maxAlarmLines);
        if (c.readouts) {
            EXPECT_LE(l.fwd.font * c.fwdAdvance, c.width - 2 * l.margin);  // fits across
            EXPECT_GT(l.fwd.font, l.rfl.font);
        } else {
            EXPECT_EQ(l.fwd.height, 0);
            EXPECT_GT(l.state.font, c.height / 8);  // the states in large text
        }
        if (c.thirdOfHeight) {
            EXPECT_GE(l.fwd.font * m.digit, c.height / 3.0);
        }
        if (c.states > 0) {
            EXPECT_GT(l.state.font, 0);
        }
        if (c.alarms > 0) {
            EXPECT_GE(l.alarm.font, 6);
        }
        // Digits fill what the width gives them, or a third of the height.
        EXPECT_TRUE(!c.readouts || l.fwd.font * m.digit >= c.height / 3.0 - 1 ||
                    l.fwd.font * c.fwdAdvance >= c.width - 2 * l.margin - c.fwdAdvance);
    }
}

}  // namespace
}  // namespace vrx
