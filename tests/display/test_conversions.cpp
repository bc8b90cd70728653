// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vrx {
namespace {

// NaN compares false with every number, so a plain "power < floor" test would let it through; the
// rows that use it check that it is treated like a reading under the floor.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Full scale 100 W, ratio 10, DynRange 30 dB: floors 0.1 W and 0.01 W.
MeterState meter(std::uint16_t features) {
    MeterState m;
    m.features = features;
    m.fwdFullScale = 100.0f;
    m.rflFullScale = 10.0f;
    // This has to come after both full scales, because the floors are worked out from them during
    // this call: 30 dB is a factor of 1000, so 100 W gives 0.1 W and 10 W gives 0.01 W.
    m.setDynRange(30.0);
    return m;
}

// One call of convertPower: power and floor are in watts, expected is in the unit asked for.
struct PowerCase {
    std::uint16_t features;
    DisplayUnit unit;
    double power;
    double floor;
    double expected;
};

// dBm is 10 log10 of the power over 1 mW, so 0.05 W under a floor of 0.1 W reads 10 log10(100) =
// 20, not the 16.99 of the power itself.
TEST(ConvertPower, UnitsAndFloors) {
    const PowerCase cases[] = {
        {2, unitDbm, 0.001, 0.001, 0.0},
        {2, unitDbm, 0.001, 0.0005, 0.0},
        {2, unitDbm, 1.0, 0.1, 30.0},
        {2, unitDbm, 100.0, 0.1, 50.0},
        // Under the floor dBm reads the floor's dBm, with and without reflected measurement.
        {2, unitDbm, 0.05, 0.1, 20.0},
        {1, unitDbm, 0.05, 0.1, 20.0},
        {2, unitDbm, nan, 0.1, 20.0},
        // Under the floor the watt units read 0 only with reflected measurement.
        {2, unitW, 0.05, 0.1, 0.0},
        {2, unitMilliW, 0.05, 0.1, 0.0},
        {2, unitMilliW, nan, 0.1, 0.0},
        {1, unitMilliW, 0.05, 0.1, 50.0},
        {2, unitMicroW, 0.5, 0.1, 500000.0},
        {2, unitMilliW, 0.5, 0.1, 500.0},
        {2, unitW, 0.5, 0.1, 0.5},
        {2, unitKW, 1500.0, 0.1, 1.5},
        // Match-figure units and auto W are not converted here.
        {2, unitRho, 5.0, 0.1, 0.0},
        {2, unitAutoW, 5.0, 0.1, 0.0},
        {2, static_cast<DisplayUnit>(200), 5.0, 0.1, 0.0},
    };
    for (const auto& c : cases) {
        MeterState m;
        // Only the features come from the meter here; its own floors stay unset, since the floor
        // is an argument.
        m.features = c.features;
        EXPECT_NEAR(convertPower(m, c.unit, c.power, c.floor), c.expected, 1e-9)
            << "features " << c.features << " unit " << int(c.unit) << " power " << c.power;
    }
}

// With a floor of 0 or NaN there is no positive power left to take a logarithm of, so the result
// is NaN rather than minus infinity or an invented number.
TEST(ConvertPower, DbmWithoutAFloorHasNoValue) {
    MeterState m = meter(3);
    EXPECT_TRUE(std::isnan(convertPower(m, unitDbm, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(convertPower(m, unitDbm, -1.0, 0.0)));
    EXPECT_TRUE(std::isnan(convertPower(m, unitDbm, nan, 0.0)));
    EXPECT_TRUE(std::isnan(convertPower(m, unitDbm, nan, nan)));
}

// The range code matters in the rows with features 1; unit is what the call must leave in its
// reference argument, and expected is the value in that unit.
struct AutoCase {
    std::uint16_t features;
    std::int8_t rangeCode;
    double power;
    DisplayUnit unit;
    double expected;
};

TEST(AutoRangePower, ChoosesTheWattUnit) {
    const AutoCase cases[] = {
        // With reflected measurement: by magnitude, and by the floor (0.1 W) under it.
        {3, 0, 0.5, unitMilliW, 500.0},
        {3, 0, 1500.0, unitKW, 1.5},
        {3, 0, 25.0, unitW, 25.0},
        {3, 0, 0.05, unitMilliW, 0.0},
        {3, 0, nan, unitMilliW, 0.0},
        {3, 0, 0.999, unitMilliW, 999.0},
        {3, 0, 1.0, unitW, 1.0},
        // Without: by the range code; 0, negative and above 11 leave the unit unresolved.
        {1, 0, 0.5, unitAutoW, 0.0},
        {1, -3, 0.5, unitAutoW, 0.0},
        {1, 12, 0.5, unitAutoW, 0.0},
        {1, 1, 0.0005, unitMicroW, 500.0},
        {1, 2, 0.0005, unitMicroW, 500.0},
        {1, 2, 0.002, unitMilliW, 2.0},
        {1, 3, 5.0, unitMilliW, 5000.0},
        {1, 4, 0.05, unitMilliW, 50.0},  // no floor outside dBm
        {1, 5, 0.5, unitMilliW, 500.0},
        {1, 5, 2.0, unitW, 2.0},
        {1, 6, 0.5, unitW, 0.5},
        {1, 7, 20.0, unitW, 20.0},
        {1, 8, 999.0, unitW, 999.0},
        {1, 8, 1000.0, unitKW, 1.0},
        {1, 9, 10.0, unitKW, 0.01},
        {1, 11, 2000.0, unitKW, 2.0},
    };
    for (const auto& c : cases) {
        MeterState m = meter(c.features);
        // Starts at auto W, so the rows that expect unitAutoW prove that the call left the unit
        // alone.
        DisplayUnit u = unitAutoW;
        // Must run before the checks, as it also sets u: with range code 5, 0.5 W becomes 500 in
        // mW while 2.0 W stays 2 in W.
        const double v = autoRangePower(m, c.rangeCode, u, c.power, m.fwdFloor);
        EXPECT_EQ(int(u), int(c.unit)) << "features " << c.features << " range " << int(c.rangeCode) << " power "
                                       << c.power;
        EXPECT_NEAR(v, c.expected, 1e-9) << "power " << c.power;
    }
}

TEST(AutoRangePower, UnderTheFloorTheFloorPicksTheUnit) {
    MeterState m;
    m.features = 2;
    const struct {
        double floor;
        DisplayUnit unit;
    } cases[] = {{0.0005, unitMicroW}, {0.5, unitMilliW}, {5.0, unitW}, {5000.0, unitKW}};
    for (const auto& c : cases) {
        DisplayUnit u = unitAutoW;
        // Half the floor is below it in each row, so the value is exactly 0 and only the unit
        // tells the rows apart.
        EXPECT_EQ(autoRangePower(m, 0, u, c.floor / 2, c.floor), 0.0);
        EXPECT_EQ(int(u), int(c.unit)) << c.floor;
    }
}

// Two powers in watts and the four figures that follow from them.
struct MatchCase {
    double fwd;
    double rfl;
    double matchEff, rho, vswr, rl;
};

// Rho is the square root of reflected over forward: 1 W of 100 W gives 0.1, hence efficiency 100 x
// (1 - 0.01) = 99, VSWR 1.1 / 0.9 = 1.222 and return loss 20 log10(0.1) = -20, negative by this
// sign convention. Two figures have no finite value at the ends and read fixed numbers: return
// loss -35 at rho 0, VSWR 0 at rho 1.
TEST(MatchFigure, FromForwardAndReflected) {
    const MatchCase cases[] = {
        {100.0, 1.0, 99.0, 0.1, 1.2222222222, -20.0},
        {100.0, 25.0, 75.0, 0.5, 3.0, -6.0205999133},
        // More reflected than forward power: no clamp.
        {1.0, 4.0, -300.0, 2.0, -3.0, 6.0205999133},
        // Reflected under its floor (0.01 W): rho 0.
        {100.0, 0.005, 100.0, 0.0, 1.0, -35.0},
        {100.0, nan, 100.0, 0.0, 1.0, -35.0},
        // Forward under its floor (0.1 W): rho 1.
        {0.05, 0.02, 0.0, 1.0, 0.0, 0.0},
        {nan, 0.02, 0.0, 1.0, 0.0, 0.0},
        // Equal powers: rho exactly 1.
        {10.0, 10.0, 0.0, 1.0, 0.0, 0.0},
    };
    // The floors that decide the rho 0 and rho 1 rows come from this meter, not from arguments.
    const MeterState m = meter(3);
    for (const auto& c : cases) {
        EXPECT_NEAR(matchFigure(m, unitMatchEff, c.fwd, c.rfl), c.matchEff, 1e-9) << c.fwd << "/" << c.rfl;
        EXPECT_NEAR(matchFigure(m, unitRho, c.fwd, c.rfl), c.rho, 1e-9) << c.fwd << "/" << c.rfl;
        EXPECT_NEAR(matchFigure(m, unitVswr, c.fwd, c.rfl), c.vswr, 1e-9) << c.fwd << "/" << c.rfl;
        EXPECT_NEAR(matchFigure(m, unitRL, c.fwd, c.rfl), c.rl, 1e-9) << c.fwd << "/" << c.rfl;
        // Units that are not match figures give a plain 0.
        EXPECT_EQ(matchFigure(m, unitDbr, c.fwd, c.rfl), 0.0);
        EXPECT_EQ(matchFigure(m, unitNone, c.fwd, c.rfl), 0.0);
        EXPECT_EQ(matchFigure(m, unitW, c.fwd, c.rfl), 0.0);
    }
}

TEST(Floors, DynRangeBeforeFullScaleGivesZeroFloors) {
    MeterState m;
    m.setDynRange(30.0);
    // Too late for the floors: setting a full scale does not work them out again, so they keep the
    // 0 they got from the call above.
    m.fwdFullScale = 100.0f;
    EXPECT_EQ(m.fwdFloor, 0.0);
    EXPECT_EQ(m.rflFloor, 0.0);
    const MeterState full = meter(3);
    EXPECT_NEAR(full.fwdFloor, 0.1, 1e-12);
    EXPECT_NEAR(full.rflFloor, 0.01, 1e-12);
}

// The reading is cut towards zero and its low byte taken as signed: 255 gives -1, 259.5 gives 3,
// and 2^32 + 7 still gives 7. NaN, infinities and 1e300 must give 0, since C++ leaves converting
// them to an integer undefined.
TEST(RangeCode, LowByteOfTheTruncatedReading) {
    const struct {
        double reading;
        int code;
    } cases[] = {{5.9, 5},   {6.0, 6},   {0.4, 0}, {-2.7, -2}, {255.0, -1}, {256.0 + 3.5, 3},
                 {-1.0, -1}, {1e300, 0}, {nan, 0}, {inf, 0},   {-inf, 0},   {4294967296.0 + 7, 7}};
    for (const auto& c : cases) EXPECT_EQ(int(rangeCodeFromReading(c.reading)), c.code) << c.reading;
}

// The gain is 10^(dB / 10), so 3 dB gives 1.995; zero, negative and NaN offsets give exactly 1 and
// leave a reading unchanged.
TEST(OffsetGain, OnlyPositiveOffsetsRaise) {
    EXPECT_NEAR(offsetGain(10.0), 10.0, 1e-12);
    EXPECT_NEAR(offsetGain(3.0), 1.9952623150, 1e-9);
    EXPECT_EQ(offsetGain(0.0), 1.0);
    EXPECT_EQ(offsetGain(-6.0), 1.0);
    EXPECT_EQ(offsetGain(nan), 1.0);
    // The limit is 1.2 times full scale; 1.2 has no exact binary form, hence the comparison that
    // allows for rounding.
    EXPECT_DOUBLE_EQ(overRangeLimit(100.0), 120.0);
}

}  // namespace
}  // namespace vrx
