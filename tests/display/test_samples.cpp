// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The values a sample derives once for every subscriber: the readings limited to their
// over-range limit, then the offset gain, then dBm and the match figures.

#include "display/Samples.h"

#include "display/Conversions.h"
#include "support/TestMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vrx {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::meter;  // 100 W, floors 1 mW and 0.1 mW

struct DeriveCase {
    const char* name;
    std::uint16_t features;
    float offset;
    double fwd, rfl;                                                             // as received
    double fwdPower, fwdDbm, rflPower, rflDbm, matchEff, rho, vswr, returnLoss;  // NaN: none
    bool fwdOver, rflOver, aboveFullScale;
};

class SampleValues : public testing::TestWithParam<DeriveCase> {};

void expectValue(double actual, double expected, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    } else {
        EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
    }
}

TEST_P(SampleValues, FollowTheLimitThenTheOffset) {
    const DeriveCase& c = GetParam();
    LinkReadings r;
    r.fwdReading = c.fwd;
    r.rflReading = c.rfl;
    r.linked = true;
    const MeterSample s = makeSample(SampleTime{}, meter(c.features, c.offset), r);
    // The readings pass as received.
    expectValue(s.fwdReading, c.fwd, "fwdReading");
    expectValue(s.rflReading, c.rfl, "rflReading");
    expectValue(s.fwdPower, c.fwdPower, "fwdPower");
    expectValue(s.fwdDbm, c.fwdDbm, "fwdDbm");
    expectValue(s.rflPower, c.rflPower, "rflPower");
    expectValue(s.rflDbm, c.rflDbm, "rflDbm");
    expectValue(s.matchEff, c.matchEff, "matchEff");
    expectValue(s.rho, c.rho, "rho");
    expectValue(s.vswr, c.vswr, "vswr");
    expectValue(s.returnLoss, c.returnLoss, "returnLoss");
    EXPECT_EQ(s.fwdOverRange, c.fwdOver);
    EXPECT_EQ(s.rflOverRange, c.rflOver);
    EXPECT_EQ(s.fwdAboveFullScale, c.aboveFullScale);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleValues,
    testing::Values(
        DeriveCase{"Plain", 3, 0, 25, 1, 25, 43.9794000867, 1, 30, 96, 0.2, 1.5, -13.9794000867, false, false, false},
        // 3 dB doubles (almost) both powers; the ratio and so the match stay.
        DeriveCase{"PositiveOffset", 3, 3, 10, 1, 19.9526231497, 43, 1.99526231497, 33, 90, 0.316227766017,
                   1.92495059115, -10, false, false, false},
        DeriveCase{"NegativeOffsetIsNoGain", 3, -3, 10, 1, 10, 40, 1, 30, 90, 0.316227766017, 1.92495059115, -10, false,
                   false, false},
        // Above full scale but within 1.2 x: still the reading, "Overrange" lit.
        DeriveCase{"AboveFullScale", 3, 0, 110, 1, 110, 50.4139268516, 1, 30, 99.0909090909, 0.0953462589246,
                   1.21079061434, -20.4139268516, false, false, true},
        // Over the limit: held at 120 W, then the gain lifts it past the limit.
        DeriveCase{"OverRangeWithOffset", 3, 3, 500, 50, 239.431477796, 53.7918124605, 23.9431477796, 43.7918124605, 90,
                   0.316227766017, 1.92495059115, -10, true, true, true},
        DeriveCase{"ReflectedOverRange", 3, 0, 50, 13, 50, 46.9897000434, 12, 40.7918124605, 76, 0.489897948557,
                   2.92078407515, -6.19788758288, false, true, false},
        // A reading that is not a number is over range, has no watts, the floor's dBm, no match.
        DeriveCase{"NotANumber", 3, 0, nan, 1, nan, 0, 1, 30, 0, 1, 0, 0, true, false, true},
        // Below the floors: the watts as read, the floors' dBm, no match.
        DeriveCase{"BelowFloors", 3, 0, 0.0005, 0.00005, 0.0005, 0, 0.00005, -10, 0, 1, 0, 0, false, false, false},
        // Without reflected measurement the second value is a range number: far above the
        // reflected limit, yet no power, no match and no over range.
        DeriveCase{"NoReflectedMeasurement", 1, 0, 25, 200, 25, 43.9794000867, nan, nan, nan, nan, nan, nan, false,
                   false, false},
        DeriveCase{"NoReflectedMeasurementOverRange", 1, 3, 150, 9, 239.431477796, 53.7918124605, nan, nan, nan, nan,
                   nan, nan, true, false, true}),
    [](const testing::TestParamInfo<DeriveCase>& p) { return std::string(p.param.name); });

// Outside the data state the readings are an earlier reply's: the sample carries the facts
// and no derived value.
TEST(SampleValues, OutsideTheDataStateOnlyTheFactsAreFilled) {
    LinkReadings r{500, 50, false};
    SampleTime when;
    when.utcMs = 1068037661007;
    when.local.minute = 7;
    const std::uint8_t states[] = {commNoMeter, commConfigured, commNoSensor, 0};
    for (std::uint8_t state : states) {
        MeterState cfg = meter(3, 3);
        cfg.commState = state;
        cfg.setupNum = 12;
        const MeterSample s = makeSample(when, cfg, r);
        EXPECT_EQ(s.commState, state);
        EXPECT_FALSE(s.linked);
        EXPECT_EQ(s.utcMs, 1068037661007);
        EXPECT_EQ(s.local.minute, 7);
        EXPECT_EQ(s.fwdReading, 500);
        EXPECT_EQ(s.rflReading, 50);
        EXPECT_EQ(s.config.setupNum, 12);
        EXPECT_EQ(s.config.offset, 3.0f);
        for (double v : {s.fwdPower, s.fwdDbm, s.rflPower, s.rflDbm, s.matchEff, s.rho, s.vswr, s.returnLoss})
            EXPECT_TRUE(std::isnan(v)) << int(state);
        EXPECT_FALSE(s.fwdOverRange || s.rflOverRange || s.fwdAboveFullScale) << int(state);
    }
}

}  // namespace
}  // namespace vrx
