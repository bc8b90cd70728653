// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/DisplayCycle.h"

#include "support/SampleWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vrx {
namespace {

// A meter of 100 W full scale, ratio 10, 30 dB dynamic range (floors 0.1 W and 0.01 W).
// The samples of the data state are counted as the data log counts them.
class CycleTest : public ::testing::Test {
protected:
    CycleTest() : cycle(state, regional) {
        cycle.sendInterrogation = [this] {
            ++interrogations;
            events.push_back("I");
        };
        cycle.clock = [this] { return now; };
    }

    void configure(std::uint16_t features) {
        state.features = features;
        state.fwdFullScale = 100.0f;
        state.rflFullScale = 10.0f;
        state.setDynRange(30.0);
    }

    void tick(std::uint8_t commState) {
        state.commState = commState;
        cycle.displayTimerTimer(link);
    }

    void reading(double fwd, double rfl) {
        link.fwdReading = fwd;
        link.rflReading = rfl;
    }

    const DisplayModel& model() const { return cycle.model(); }
    std::string fwdText() const { return model().text(fwdDisplay).text; }
    std::string rflText() const { return model().text(rflDisplay).text; }
    bool shown(LabelId id) const { return model().label(id).visible; }

    std::vector<LabelId> visibleLabels() const {
        std::vector<LabelId> ids;
        for (int i = 0; i < labelCount; ++i)
            if (shown(static_cast<LabelId>(i))) ids.push_back(static_cast<LabelId>(i));
        return ids;
    }

    MeterState state;
    LinkReadings link;
    RegionalSettings regional;
    SampleTime now;
    DisplayCycle cycle;
    int interrogations = 0;
    int logTicks = 0;
    std::vector<std::string> events;  // "I" and "sample" in the order the tick made them
    std::vector<MeterSample> samples;
    test::SampleWatch watch{cycle.samples, [this](const MeterSample& s) {
                                events.push_back("sample");
                                samples.push_back(s);
                                if (s.commState == commData) ++logTicks;
                            }};
};

TEST_F(CycleTest, FirstTickClearsThePanelToNoVrx) {
    EXPECT_EQ(fwdText(), "-0.0000");
    EXPECT_TRUE(shown(segFwd));
    tick(commNoMeter);
    EXPECT_EQ(visibleLabels(), std::vector<LabelId>{segNoVRX});
    for (int i = 0; i < textCount; ++i) EXPECT_EQ(model().text(static_cast<TextId>(i)).text, "");
    EXPECT_FALSE(cycle.buttons().setupVisible);
    EXPECT_FALSE(cycle.buttons().setupEnabled);
    EXPECT_FALSE(cycle.buttons().offsetVisible);
    EXPECT_EQ(interrogations, 1);
    EXPECT_EQ(logTicks, 0);
}

TEST_F(CycleTest, ConfiguredStateKeepsWhatWasDrawn) {
    tick(commNoMeter);
    const auto revision = model().revision();
    link.linked = true;
    configure(3);
    tick(commConfigured);
    tick(commConfigured);
    EXPECT_EQ(model().revision(), revision);
    EXPECT_TRUE(shown(segNoVRX));
    EXPECT_EQ(interrogations, 1);  // linked: no more interrogations
    // Unknown codes behave like the configured state.
    tick(0);
    tick(9);
    EXPECT_EQ(model().revision(), revision);
    EXPECT_EQ(logTicks, 0);
}

TEST_F(CycleTest, EmptyCallOutsAreNotCalled) {
    cycle.sendInterrogation = nullptr;
    cycle.clock = nullptr;  // the system clock then
    cycle.samples.unsubscribe(watch);
    configure(3);
    reading(25.0, 1.0);
    tick(commNoMeter);
    tick(commData);
    EXPECT_EQ(fwdText(), "25.00");
}

TEST_F(CycleTest, NoSensorWithReflectedMeasurement) {
    configure(3);
    link.linked = true;
    tick(commNoSensor);
    EXPECT_EQ(visibleLabels(), std::vector<LabelId>{segNoSensor});
    EXPECT_EQ(rflText(), "");
    EXPECT_TRUE(cycle.buttons().setupVisible);
    EXPECT_TRUE(cycle.buttons().setupEnabled);
    EXPECT_EQ(cycle.fwdUnit, unitMicroW);
    EXPECT_EQ(cycle.fwdIsPower, 1);
    EXPECT_EQ(cycle.rflIsPower, 0);
    EXPECT_EQ(cycle.rflUnit, unitAutoW);

    reading(25.0, 1.0);
    tick(commData);
    EXPECT_TRUE(cycle.buttons().setupVisible);
    EXPECT_FALSE(cycle.buttons().setupEnabled);
    EXPECT_FALSE(shown(segNoSensor));
    // The spell over, both readouts are back in the units they had before it.
    EXPECT_EQ(cycle.fwdUnit, unitAutoW);
    EXPECT_EQ(cycle.fwdIsPower, 1);
    EXPECT_EQ(cycle.rflIsPower, 1);
    EXPECT_FALSE(shown(segFu));
    EXPECT_TRUE(shown(segFW));
    EXPECT_EQ(fwdText(), "25.00");
    EXPECT_EQ(rflText(), "1.000");
    EXPECT_TRUE(shown(segRfl));
}

// Whatever the panel showed before a no-sensor spell comes back after it, whichever state
// ends it; a units key pressed during the spell steps on from the user's own choice.
TEST_F(CycleTest, NoSensorSpellGivesBackTheUnitsInForceBeforeIt) {
    struct Case {
        const char* name;
        int fwdPresses;  // from auto W: 1 match efficiency, 5 dBm
        int rflPresses;
        int pressesDuringSpell;  // on both keys
        std::uint8_t endsIn;
        DisplayUnit fwdAfter;
        DisplayUnit rflAfter;
    };
    const Case cases[] = {
        {"match and rho back", 1, 2, 0, commData, unitMatchEff, unitRho},
        {"dBm and VSWR back", 5, 3, 0, commData, unitDbm, unitVswr},
        {"back also through no meter", 1, 5, 0, commNoMeter, unitMatchEff, unitDbm},
        {"keys in the spell step on from the choice", 1, 2, 1, commData, unitRho, unitVswr},
    };
    for (const Case& c : cases) {
        DisplayCycle fresh(state, regional);
        configure(3);
        link.linked = true;
        reading(25.0, 1.0);
        for (int i = 0; i < c.fwdPresses; ++i) fresh.btnFwdUnitsClick();
        for (int i = 0; i < c.rflPresses; ++i) fresh.btnRflUnitsClick();
        state.commState = commData;
        fresh.displayTimerTimer(link);
        state.commState = commNoSensor;
        fresh.displayTimerTimer(link);
        fresh.displayTimerTimer(link);
        for (int i = 0; i < c.pressesDuringSpell; ++i) {
            fresh.btnFwdUnitsClick();
            fresh.btnRflUnitsClick();
        }
        state.commState = c.endsIn;
        fresh.displayTimerTimer(link);
        if (c.endsIn != commData) {
            state.commState = commData;
            fresh.displayTimerTimer(link);
        }
        EXPECT_EQ(fresh.fwdUnit, c.fwdAfter) << c.name;
        EXPECT_EQ(fresh.rflUnit, c.rflAfter) << c.name;
        EXPECT_EQ(fresh.fwdIsPower, unitInList(c.fwdAfter, powerUnits) ? 1 : 0) << c.name;
        EXPECT_EQ(fresh.rflIsPower, unitInList(c.rflAfter, powerUnits) ? 1 : 0) << c.name;
        // No stale unit annunciator from the spell: "µ" stays dark.
        EXPECT_FALSE(fresh.model().label(segFu).visible) << c.name;
    }
}

TEST_F(CycleTest, NoSensorWithoutReflectedMeasurementHidesSetup) {
    configure(1);
    tick(commNoSensor);
    EXPECT_FALSE(cycle.buttons().setupVisible);
    EXPECT_FALSE(cycle.buttons().setupEnabled);
}

TEST_F(CycleTest, DataStateShowsBothReadouts) {
    configure(3);
    state.setupNum = 7;
    link.linked = true;
    reading(25.0, 1.0);
    tick(commNoMeter);
    tick(commConfigured);
    tick(commData);
    EXPECT_EQ(fwdText(), "25.00");
    EXPECT_EQ(rflText(), "1.000");  // 10 W full scale: 3 decimals
    EXPECT_EQ(model().text(txtSetup).text, "7");
    EXPECT_EQ(model().text(txtOffset).text, "0.00 dB");
    const std::vector<LabelId> lit = {segFwdUnits, segRflUnits, segFW, segRW, segRfl, segFwd, lblOffset, lblSetupNum};
    EXPECT_EQ(visibleLabels(), lit);
    EXPECT_FALSE(cycle.buttons().setupEnabled);
    EXPECT_EQ(cycle.rangeCode, 0);  // the second value is a reflected power here
    EXPECT_EQ(logTicks, 1);
    tick(commData);
    EXPECT_EQ(logTicks, 2);
}

TEST_F(CycleTest, AutoWattUnitFollowsTheReading) {
    configure(3);
    reading(0.5, 0.005);  // reflected under its floor of 0.01 W
    tick(commData);
    EXPECT_EQ(fwdText(), "500");
    EXPECT_TRUE(shown(segFmw));
    EXPECT_EQ(rflText(), "0");  // unit by the floor: mW, 0 decimals for 10 W
    EXPECT_TRUE(shown(segRmw));
    reading(50.0, 2.0);
    tick(commData);
    EXPECT_EQ(fwdText(), "50.00");
    EXPECT_FALSE(shown(segFmw));
    EXPECT_TRUE(shown(segFW));
}

TEST_F(CycleTest, OverRange) {
    configure(3);
    link.linked = true;
    // Between 1.0 and 1.2 times full scale: still shown, "Overrange" lit.
    reading(110.0, 1.0);
    tick(commData);
    EXPECT_EQ(fwdText(), "110.00");
    EXPECT_TRUE(shown(segOverRange));
    // Above 1.2 times: the forward readout blanks; a reflected power does not.
    reading(130.0, 1.0);
    tick(commData);
    EXPECT_EQ(fwdText(), "- - - - -");
    EXPECT_EQ(rflText(), "1.000");
    EXPECT_TRUE(shown(segOverRange));
    // A reflected match figure uses both readings and blanks too.
    cycle.btnRflUnitsClick();  // 11 -> 1, match efficiency
    tick(commData);
    EXPECT_EQ(rflText(), "- - - - -");
    EXPECT_TRUE(shown(segRMatch));
    // Reflected over its own limit (12 W) lights "Overrange" and blanks the forward match figure.
    cycle.btnFwdUnitsClick();  // 11 -> 1
    reading(50.0, 13.0);
    tick(commData);
    EXPECT_TRUE(shown(segOverRange));
    EXPECT_EQ(fwdText(), "- - - - -");
    EXPECT_EQ(rflText(), "- - - - -");
    reading(50.0, 2.0);
    tick(commData);
    EXPECT_FALSE(shown(segOverRange));
    EXPECT_EQ(fwdText(), "96.0");
    EXPECT_EQ(rflText(), "96.0");
}

TEST_F(CycleTest, ReadingThatIsNotANumberCountsAsOverRange) {
    configure(3);
    reading(std::numeric_limits<double>::quiet_NaN(), 1.0);
    tick(commData);
    EXPECT_EQ(fwdText(), "- - - - -");
    EXPECT_TRUE(shown(segOverRange));
    EXPECT_EQ(rflText(), "1.000");
}

TEST_F(CycleTest, OffsetRaisesReadingsButNotTheOverRangeTest) {
    configure(3);
    state.offset = 3.0f;
    reading(25.0, 1.0);
    tick(commData);
    EXPECT_EQ(fwdText(), "49.88");  // 25 W x 10^0.3; decimals from 199.5 W
    EXPECT_EQ(model().text(txtOffset).text, "3.00 dB");
    EXPECT_FALSE(shown(segOverRange));
    reading(101.0, 1.0);
    tick(commData);
    EXPECT_TRUE(shown(segOverRange));
    EXPECT_EQ(fwdText(), "201.52");
}

TEST_F(CycleTest, ForwardOnlyMeter) {
    configure(1);
    state.setupNum = 7;
    reading(25.0, 6.0);  // second value: range number 6
    tick(commData);
    // The first reading has no range code yet: unit unresolved, 0 under "W".
    EXPECT_EQ(fwdText(), "0");
    EXPECT_TRUE(shown(segFW));
    EXPECT_EQ(cycle.rangeCode, 6);
    tick(commData);
    EXPECT_EQ(fwdText(), "25.00");
    EXPECT_FALSE(shown(segRfl));
    EXPECT_EQ(model().text(txtSetup).text, "");
    EXPECT_FALSE(shown(segRflUnits));
    EXPECT_FALSE(cycle.buttons().setupVisible);

    cycle.btnFwdUnitsClick();
    EXPECT_EQ(cycle.fwdUnit, unitDbm);
    EXPECT_EQ(cycle.fwdIsPower, 1);
    tick(commData);
    EXPECT_EQ(fwdText(), "43.98");
    EXPECT_TRUE(shown(segFdbm));
    cycle.btnFwdUnitsClick();
    EXPECT_EQ(cycle.fwdUnit, unitAutoW);

    cycle.btnRflUnitsClick();
    EXPECT_EQ(cycle.rflUnit, unitAutoW);
    EXPECT_EQ(cycle.rflIsPower, 1);
}

TEST_F(CycleTest, ForwardOnlyRangeCodeIsTakenOnlyWhenTheReadingIsShown) {
    configure(1);
    reading(25.0, 6.0);
    tick(commData);
    reading(200.0, 9.0);  // over range: blank, range code kept
    tick(commData);
    EXPECT_EQ(fwdText(), "- - - - -");
    EXPECT_EQ(cycle.rangeCode, 6);
}

TEST_F(CycleTest, ForwardOnlyRangeNumberIsNoReflectedPower) {
    // 1 W sensor: the reflected full scale is 0.1 W, far below the range number 6, which
    // must neither light "Overrange" nor blank the forward readout.
    configure(1);
    state.fwdFullScale = 1.0f;
    state.rflFullScale = 0.1f;
    state.setDynRange(30.0);
    reading(0.5, 6.0);
    tick(commData);
    tick(commData);
    EXPECT_FALSE(shown(segOverRange));
    EXPECT_EQ(fwdText(), "0.50");
}

TEST_F(CycleTest, ForwardOnlyRangeCodeComesFromTheReadingBeforeTheOffset) {
    configure(1);
    state.offset = 3.0f;  // doubles the readings: the range number 6 must not become 11
    reading(25.0, 6.0);
    tick(commData);
    EXPECT_EQ(cycle.rangeCode, 6);
    tick(commData);
    EXPECT_TRUE(shown(segFW));
    EXPECT_EQ(fwdText(), "49.88");  // W by range 6, with its 2 decimals
}

TEST_F(CycleTest, UnitsKeysCycleWithReflectedMeasurement) {
    configure(3);
    const DisplayUnit order[] = {unitMatchEff, unitRho, unitVswr, unitRL, unitDbm, unitAutoW};
    for (DisplayUnit expected : order) {
        cycle.btnFwdUnitsClick();
        EXPECT_EQ(cycle.fwdUnit, expected);
        EXPECT_EQ(cycle.fwdIsPower, expected == unitDbm || expected == unitAutoW ? 1 : 0);
        cycle.btnRflUnitsClick();
        EXPECT_EQ(cycle.rflUnit, expected);
        EXPECT_EQ(cycle.rflIsPower, cycle.fwdIsPower);
    }
    // Units outside the list (µW after a no-sensor episode, dBr) go to the first.
    EXPECT_EQ(cycle.nextUnit(unitMicroW), unitMatchEff);
    EXPECT_EQ(cycle.nextUnit(unitDbr), unitMatchEff);
    EXPECT_EQ(cycle.nextUnit(unitNone), unitMatchEff);
}

// Units kept from an earlier run come back as the keys would have set them; values no key
// chooses (a damaged or hand-edited setting) leave the readout as it is.
TEST_F(CycleTest, RestoredUnitsAreTakenOnlyWhenAKeyCouldHaveChosenThem) {
    struct Case {
        int fwd, rfl;
        DisplayUnit fwdUnit, rflUnit;
        std::uint8_t fwdIsPower, rflIsPower;
    };
    const Case cases[] = {
        {unitRho, unitDbm, unitRho, unitDbm, 0, 1},
        {unitAutoW, unitRL, unitAutoW, unitRL, 1, 0},
        {unitMatchEff, unitVswr, unitMatchEff, unitVswr, 0, 0},
        {0, unitDbr, unitAutoW, unitAutoW, 1, 1},          // none saved; dBr no key chooses
        {unitMicroW, unitKW, unitAutoW, unitAutoW, 1, 1},  // fixed watt units: the meter's, not a key's
        {12, -1, unitAutoW, unitAutoW, 1, 1},
        {256 + unitRho, 1000, unitAutoW, unitAutoW, 1, 1},  // no wrap into a byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fwd) + " " + std::to_string(c.rfl));
        DisplayCycle fresh(state, regional);
        fresh.restoreUnits(c.fwd, c.rfl);
        EXPECT_EQ(fresh.fwdUnit, c.fwdUnit);
        EXPECT_EQ(fresh.rflUnit, c.rflUnit);
        EXPECT_EQ(fresh.fwdIsPower, c.fwdIsPower);
        EXPECT_EQ(fresh.rflIsPower, c.rflIsPower);
    }
}

TEST_F(CycleTest, UnitsKeysNeedTheirFeature) {
    configure(2);  // reflected only: the forward key does nothing
    cycle.btnFwdUnitsClick();
    EXPECT_EQ(cycle.fwdUnit, unitAutoW);
    cycle.btnRflUnitsClick();
    EXPECT_EQ(cycle.rflUnit, unitMatchEff);
    EXPECT_EQ(cycle.rflIsPower, 0);
    configure(0);
    cycle.btnRflUnitsClick();
    EXPECT_EQ(cycle.rflUnit, unitMatchEff);
}

TEST_F(CycleTest, MatchFiguresOnTheReadouts) {
    configure(3);
    reading(100.0, 1.0);
    const struct {
        int presses;
        const char* fwd;
        LabelId unit;
    } cases[] = {{1, "99.0", segFMatch},
                 {1, "0.100", segFRho},
                 {1, "1.222", segFVSWR},
                 {1, "-20.00", segFRL},
                 {1, "50.00", segFdbm}};
    for (const auto& c : cases) {
        for (int i = 0; i < c.presses; ++i) cycle.btnFwdUnitsClick();
        tick(commData);
        EXPECT_EQ(fwdText(), c.fwd) << int(cycle.fwdUnit);
        EXPECT_TRUE(shown(c.unit)) << int(cycle.fwdUnit);
        EXPECT_EQ(shown(segFwd), cycle.fwdIsPower == 1);
    }
}

TEST_F(CycleTest, ModeIndicatorsOnEnteringDataAndOnChange) {
    configure(3);
    state.measType = 1;
    link.linked = true;
    tick(commNoMeter);
    tick(commData);
    EXPECT_TRUE(shown(indTrue));
    EXPECT_TRUE(shown(indAvg));
    EXPECT_TRUE(shown(indPower));
    tick(commData);
    EXPECT_EQ(cycle.prevMeasType, 1);
    state.measType = 3;
    tick(commData);
    EXPECT_TRUE(shown(indPeak));
    EXPECT_FALSE(shown(indTrue));
    EXPECT_FALSE(shown(indAvg));
}

TEST_F(CycleTest, AveragePeakKeyLabelIsSetOnlyOnEnteringData) {
    configure(3 | 64 | 128);
    state.measType = 2;
    link.linked = true;
    tick(commData);
    EXPECT_TRUE(shown(segAverage));
    EXPECT_FALSE(shown(segPeak));
    // The mode indicators follow a later change; the key label stays as it was drawn.
    state.measType = 3;
    tick(commData);
    tick(commData);
    EXPECT_TRUE(shown(indPeak));
    EXPECT_TRUE(shown(segAverage));
    EXPECT_FALSE(shown(segPeak));
}

TEST_F(CycleTest, EnteringDataWithMeasTypeZeroDrawsNoModeIndicator) {
    configure(3);
    link.linked = true;
    tick(commNoMeter);
    tick(commData);
    tick(commData);
    EXPECT_FALSE(shown(indPower));
}

TEST_F(CycleTest, LeavingDataBlanksAndComingBackRedraws) {
    configure(3);
    state.measType = 2;
    link.linked = true;
    reading(25.0, 1.0);
    tick(commData);
    tick(commData);
    tick(commData);
    link.linked = false;
    tick(commNoMeter);
    EXPECT_EQ(visibleLabels(), std::vector<LabelId>{segNoVRX});
    EXPECT_TRUE(cycle.buttons().setupVisible);
    EXPECT_EQ(interrogations, 1);
    link.linked = true;
    tick(commConfigured);
    tick(commData);
    EXPECT_TRUE(shown(indAvg));
    EXPECT_TRUE(shown(indPower));
    EXPECT_TRUE(shown(segRflUnits));
    EXPECT_EQ(fwdText(), "25.00");

    // A no-sensor episode with the link up: the tail keeps prevMeasType at measType, yet
    // entering the data state again redraws the indicators that clearDisplay hid.
    tick(commData);
    for (int i = 0; i < 3; ++i) tick(commNoSensor);
    EXPECT_FALSE(shown(indAvg));
    EXPECT_EQ(cycle.prevMeasType, 2);
    tick(commData);
    EXPECT_TRUE(shown(indAvg));
    EXPECT_TRUE(shown(indPower));
}

TEST_F(CycleTest, UnlinkedTicksInterrogateAndForgetTheMeasType) {
    configure(3);
    state.measType = 2;
    tick(commNoMeter);
    tick(commConfigured);
    tick(commNoSensor);
    EXPECT_EQ(interrogations, 3);
    EXPECT_EQ(logTicks, 0);
    EXPECT_EQ(cycle.prevMeasType, 0);
    EXPECT_EQ(cycle.linkTicks, 0);
    link.linked = true;
    tick(commNoSensor);
    EXPECT_EQ(cycle.linkTicks, 1);
    EXPECT_EQ(cycle.prevMeasType, 0);
    tick(commNoSensor);
    EXPECT_EQ(cycle.prevMeasType, 2);
    EXPECT_EQ(interrogations, 3);
}

TEST_F(CycleTest, EveryTickHandsOutOneSampleOfItsStateBeforeItInterrogates) {
    configure(3);
    state.setupNum = 7;
    reading(25.0, 1.0);
    now.utcMs = 1068037661007;
    now.local.hour = 14;
    tick(commNoMeter);
    tick(commConfigured);
    tick(commNoSensor);
    link.linked = true;
    tick(commData);
    tick(commNoSensor);
    // Unlinked ticks interrogate after their sample: a subscriber's message box comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"sample", "I", "sample", "I", "sample", "I", "sample", "sample"}));
    ASSERT_EQ(samples.size(), 5u);
    const std::uint8_t states[] = {commNoMeter, commConfigured, commNoSensor, commData, commNoSensor};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const MeterSample& s = samples[i];
        EXPECT_EQ(s.commState, states[i]) << i;
        EXPECT_EQ(s.config.commState, states[i]) << i;
        EXPECT_EQ(s.linked, i >= 3) << i;
        EXPECT_EQ(s.utcMs, 1068037661007);
        EXPECT_EQ(s.local.hour, 14);
        EXPECT_EQ(s.fwdReading, 25.0);
        EXPECT_EQ(s.rflReading, 1.0);
        EXPECT_EQ(s.config.setupNum, 7);
        // Derived values in the data state only.
        EXPECT_EQ(std::isnan(s.fwdPower), states[i] != commData) << i;
    }
    EXPECT_DOUBLE_EQ(samples[3].matchEff, 96.0);
}

// The sample's values are those of the readouts whenever a readout shows one, and a readout
// goes blank exactly when the sample's over-range flags say so.
TEST_F(CycleTest, SampleAgreesWithTheReadoutsWheneverTheyShowAValue) {
    configure(3);
    state.offset = 3.0f;
    for (int i = 0; i < 5; ++i) cycle.btnFwdUnitsClick();  // dBm
    cycle.btnRflUnitsClick();                              // match efficiency
    ASSERT_EQ(cycle.fwdUnit, unitDbm);
    ASSERT_EQ(cycle.rflUnit, unitMatchEff);
    const struct {
        double fwd, rfl;
    } cases[] = {{25.0, 1.0}, {110.0, 1.0}, {130.0, 1.0}, {50.0, 13.0}, {0.01, 0.001}, {119.9, 11.9}};
    for (const auto& c : cases) {
        reading(c.fwd, c.rfl);
        tick(commData);
        const MeterSample& s = samples.back();
        const std::string where = std::to_string(c.fwd) + "/" + std::to_string(c.rfl);
        EXPECT_EQ(fwdText() == blankReadout, s.fwdOverRange) << where;
        EXPECT_EQ(rflText() == blankReadout, s.fwdOverRange || s.rflOverRange) << where;
        EXPECT_EQ(shown(segOverRange), s.fwdAboveFullScale || s.rflOverRange) << where;
        if (fwdText() != blankReadout) {
            EXPECT_NEAR(std::stod(fwdText()), s.fwdDbm, 0.005) << where;
        }
        if (rflText() != blankReadout) {
            EXPECT_NEAR(std::stod(rflText()), s.matchEff, 0.05) << where;
        }
    }
}

TEST_F(CycleTest, CommaSeparator) {
    regional.decimalSeparator = ",";
    DisplayCycle comma(state, regional);
    configure(3);
    state.offset = 1.5f;
    reading(25.0, 1.0);
    state.commState = commData;
    comma.displayTimerTimer(link);
    EXPECT_EQ(comma.model().text(rflDisplay).text, "1,413");
    EXPECT_EQ(comma.model().text(txtOffset).text, "1,50 dB");
}

}  // namespace
}  // namespace vrx
