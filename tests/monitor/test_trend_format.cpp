// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// How the Monitor writes its numbers: the panel's decimals, the chart's unit, the regional
// separator; the peak's wording over range; export names and times.
#include <gtest/gtest.h>

#include "monitor/EventList.h"
#include "monitor/TrendData.h"
#include "monitor/TrendFormat.h"

#include <cmath>
#include <limits>

namespace vrx {
namespace {

// Feeds fixed readings and settings to the formatting functions and compares the resulting text
// character by character, so any change in rounding, spacing or wording shows up here. The simpler
// functions run through tables of input and expected output. Statistics, peak and cursor texts
// take a longer path: samples go into a TrendData, inputOf gathers its state into a
// StatisticsInput, and the formatters work from that. The alarm spans at the end need none of this
// and exercise an EventList through successive lists of active alarms.
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

// In the power cases with a known size, digits before the point and decimals add up to five: 100 W
// gives 3 + 2, 10 W gives 2 + 3, 10000 W gives 5 + 0. Forward and reflected power each go by their
// own full scale, so one sensor shows them with different decimals. The dBm, ratio and match cases
// have fixed decimals; for the last four not even a scale is given.
TEST(TrendFormat, EachQuantityHasThePanelsDecimals) {
    struct Case {
        Channel channel;
        TrendScale scale;
        // Zero wherever a full scale is given, so those cases show that the scale alone is enough
        // to settle the decimals.
        double largestFwd, largestRfl;
        int decimals;
    };
    const Case cases[] = {
        {chFwdPower, {100, 10}, 0, 0, 2},    // the W readout of a 100 W sensor: 12.35
        {chRflPower, {100, 10}, 0, 0, 3},    // reflected at a tenth of it
        {chFwdPower, {5, 0.5}, 0, 0, 4},     // 5 W: 3.2000
        {chFwdPower, {1000, 100}, 0, 0, 1},  // 999.9 reached
        {chFwdPower, {10000, 1000}, 0, 0, 0},
        {chFwdPower, {0, 0}, 47.3, 1.1, 3},  // no full scale: the largest seen stands in
        {chRflPower, {0, 0}, 47.3, 1.1, 4},
        {chFwdPower, {0, 0}, 0, 0, 3},  // nothing at all yet
        {chFwdDbm, {100, 10}, 0, 0, 2},
        {chRflDbm, {100, 10}, 0, 0, 2},
        {chReturnLoss, {}, 0, 0, 2},
        {chVswr, {}, 0, 0, 3},
        {chRho, {}, 0, 0, 3},
        {chMatchEff, {}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " full scale " << c.scale.fwdFullScaleW);
        EXPECT_EQ(quantityDecimals(c.channel, c.scale, c.largestFwd, c.largestRfl), c.decimals);
    }
}

// Values are rounded, not cut: -0.000714211 at three decimals becomes -0.001. Trailing zeros stay,
// large numbers get no grouping, and a value that is not finite gives an empty text, not a word
// such as nan.
TEST(TrendFormat, NumbersWithExactlyTheirDecimalsAndTheRegionalSeparator) {
    struct Case {
        double value;
        int decimals;
        const char* separator;
        const char* text;
    };
    const Case cases[] = {
        {0.0385775, 3, ".", "0.039"},     {-0.000714211, 3, ".", "-0.001"},
        {47.25, 2, ",", "47,25"},         {1.0, 3, ".", "1.000"},
        {123456.789, 1, ".", "123456.8"}, {-16.4749, 2, ".", "-16.47"},
        {97.84, 1, ",", "97,8"},          {NAN, 2, ".", ""},
        {INFINITY, 2, ".", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(quantityText(c.value, c.decimals, c.separator), c.text) << c.value;
}

// Three samples of a 100 W / 10 W sensor.
void threeSamples(TrendData& d) {
    d.scale = {100, 10};
    const float fwd[] = {47.25f, 46.5f, 48.0f};
    for (int i = 0; i < 3; ++i) {
        StoreSample s;
        s.utcMs = 1000 + i * 500;
        s.flags = sampleData | sampleHasFwd | sampleHasRfl;
        // Only the forward power varies; the other figures belong to 47.25 W forward and 1.06 W
        // reflected and stay the same. That is why their rows have equal minimum, maximum and mean
        // and a deviation of zero.
        s.values = {fwd[i], 46.74f, 1.06f, 30.253f, 97.81f, 0.1498f, 1.3523f, -16.4749f};
        d.add(s);
    }
}

// The statistics are passed by address, so d must outlive the returned input. The reference, scale
// and largest values are taken at the time of the call: build the input after the samples and any
// reference are in place.
StatisticsInput inputOf(const TrendData& d, PowerScale power) {
    StatisticsInput in;
    in.stats = &d.sinceReset();
    in.newest = d.newestData();
    in.power = power;
    in.reference = d.reference();
    in.scale = d.scale;
    in.largestFwd = d.largestFwd();
    in.largestRfl = d.largestRfl();
    return in;
}

TEST(TrendFormat, StatisticsRowsInTheChartsUnit) {
    TrendData d;
    threeSamples(d);
    const auto watts = statisticsRows(inputOf(d, PowerScale::watts));
    ASSERT_EQ(watts.size(), 5u);
    // After the name come newest, minimum, maximum, mean, deviation and count. The deviation
    // divides by the number of samples: 46.5, 47.25 and 48 lie 0.75, 0 and 0.75 from the mean, and
    // the root of 1.125 / 3 is 0.61. Dividing by one less would give 0.75.
    const std::vector<std::vector<std::string>> expected = {
        {"Forward W", "48.00", "46.50", "48.00", "47.25", "0.61", "3"},
        {"Reflected W", "1.060", "1.060", "1.060", "1.060", "0.000", "3"},
        {"VSWR", "1.352", "1.352", "1.352", "1.352", "0.000", "3"},
        {"Return loss dB", "-16.47", "-16.47", "-16.47", "-16.47", "0.00", "3"},
        {"Match %", "97.8", "97.8", "97.8", "97.8", "0.0", "3"},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(watts[r].name, expected[r][0]);
        // The expected rows begin with the name, so cell c is compared with entry c + 1.
        for (int c = 0; c < statisticsColumns; ++c)
            EXPECT_EQ(watts[r].cells[static_cast<std::size_t>(c)], expected[r][static_cast<std::size_t>(c) + 1])
                << watts[r].name << " column " << statisticsColumnNames[c];
    }
    // In dBm the power rows are the dBm figures, with two decimals.
    const auto dbm = statisticsRows(inputOf(d, PowerScale::dbm));
    ASSERT_EQ(dbm.size(), 5u);
    EXPECT_EQ(dbm[0].name, "Forward dBm");
    EXPECT_EQ(dbm[0].cells[0], "46.74");
    EXPECT_EQ(dbm[1].name, "Reflected dBm");
    EXPECT_EQ(dbm[1].cells[3], "30.25");

    // A reference adds the relative rows: dB with 2 decimals, % with 1.
    ASSERT_TRUE(d.setReference());  // 48 W
    // A fresh input is needed here, as the earlier ones were gathered before the reference was
    // set. The relative rows come after the usual five, whose power rows stay in watts.
    const auto rel = statisticsRows(inputOf(d, PowerScale::relative));
    ASSERT_EQ(rel.size(), 7u);
    EXPECT_EQ(rel[0].name, "Forward W");
    EXPECT_EQ(rel[5].name, "Fwd rel. dB");
    EXPECT_EQ(rel[5].cells[0], "0.00");
    EXPECT_EQ(rel[5].cells[1], "-0.14");  // 46.5 / 48
    EXPECT_EQ(rel[5].cells[4], "");       // no deviation in dB
    EXPECT_EQ(rel[6].name, "Fwd rel. %");
    EXPECT_EQ(rel[6].cells[1], "96.9");
    // The deviation in watts as a share of the reference: 0.612 / 48 is 1.3 %.
    EXPECT_EQ(rel[6].cells[4], "1.3");
}

// With no samples the figures are blank, not zero, which could be taken for a measured value; only
// the count is written, as 0.
TEST(TrendFormat, EmptyStatisticsAreBlankWithNoSamples) {
    TrendData d;
    const auto rows = statisticsRows(inputOf(d, PowerScale::watts));
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& r : rows) {
        for (int c = 0; c < 5; ++c) EXPECT_EQ(r.cells[static_cast<std::size_t>(c)], "") << r.name;
        EXPECT_EQ(r.cells[5], "0");
    }
}

TEST(TrendFormat, APeakOverRangeSaysSo) {
    TrendData d;
    threeSamples(d);
    StatisticsInput in = inputOf(d, PowerScale::watts);
    EXPECT_FALSE(d.peakOverRange());
    EXPECT_EQ(peakForwardText(d.peakFwd(), d.peakOverRange(), in), "48.00 W");
    // A reading over range is stored at its limit, 1.2 x full scale.
    StoreSample over = *d.newestData();
    over.utcMs += 500;
    over.flags |= sampleOverRange | sampleFwdOverRange;
    over.values[chFwdPower] = 120.0f;
    d.add(over);
    EXPECT_TRUE(d.peakOverRange());
    EXPECT_EQ(peakForwardText(d.peakFwd(), d.peakOverRange(), in), "over range (120.00 W or more)");
    // Only the forward reading's over-range makes the peak one: a reflected one does not.
    d.resetStatistics();
    StoreSample rflOver = over;
    // The flags are set afresh because the copy still carries sampleFwdOverRange. The general
    // over-range flag alone must not mark the peak. The reset before this matters too, since the
    // 120 W reading would otherwise still be the peak.
    rflOver.flags = sampleData | sampleHasFwd | sampleHasRfl | sampleOverRange;
    rflOver.values[chFwdPower] = 50.0f;
    d.add(rflOver);
    EXPECT_FALSE(d.peakOverRange());
    // NaN stands for a peak that does not exist yet.
    EXPECT_EQ(peakForwardText(std::nan(""), false, in), "none yet");
}

TEST(TrendFormat, CursorReadoutWithTheDecimalsAndUnits) {
    TrendData d;
    threeSamples(d);
    StatisticsInput in = inputOf(d, PowerScale::watts);
    EXPECT_EQ(cursorReadout(*d.newestData(), in),
              "Fwd 48.00 W (46.74 dBm)   Rfl 1.060 W (30.25 dBm)   VSWR 1.352   RL -16.47 dB   Match 97.8 %");
    StoreSample gap;
    EXPECT_EQ(cursorReadout(gap, in), "no reading");
    StoreSample fwdOnly = *d.newestData();
    // Without sampleHasRfl the reflected power, VSWR, return loss and match are all left out,
    // although the copied sample still holds their values: the flags decide, not the numbers. A
    // missing dBm figure beside a valid power becomes a dash.
    fwdOnly.flags = sampleData | sampleHasFwd | sampleOverRange;
    fwdOnly.values[chFwdDbm] = nanf;
    EXPECT_EQ(cursorReadout(fwdOnly, in), "Fwd 48.00 W (- dBm)   OVERRANGE");
}

TEST(TrendFormat, ExportNamesGetTheirExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/trend", "/home/u/trend.png"},
        {"/home/u/trend.png", "/home/u/trend.png"},
        {"/home/u/trend.PNG", "/home/u/trend.PNG"},
        {"/home/u/trend.", "/home/u/trend.png"},
        {"/home/u/.chart", "/home/u/.chart.png"},
        {"/home/u.d/trend", "/home/u.d/trend.png"},
        {"trend.v2", "trend.v2"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(withDefaultExtension(in, ".png"), out) << in;
}

// Milliseconds go right after the seconds, ahead of an AM/PM mark. A pattern without seconds gets
// them too, after the minutes or, lacking those, at the end. Letters inside quotes are literal
// text, so the quoted s must not be taken for the seconds field.
TEST(TrendFormat, TimePatternsGetMilliseconds) {
    const std::pair<const char*, const char*> cases[] = {
        {"h:mm:ss AP", "h:mm:ss.zzz AP"},
        {"HH:mm:ss", "HH:mm:ss.zzz"},
        {"HH:mm", "HH:mm:ss.zzz"},
        {"HH:mm:ss.zzz", "HH:mm:ss.zzz"},
        {"H' h 'mm' m 'ss' s'", "H' h 'mm' m 'ss.zzz' s'"},
        {"h 'uur'", "h 'uur' ss.zzz"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(timePatternWithMilliseconds(in), out) << in;
}

// The chart's alarm bands: the spans in which the list of active alarms was not empty.
TEST(AlarmSpans, OpenWhileAnyAlarmIsActiveAndBounded) {
    EventList list;
    list.setActiveAlarms({"VSWR above 2"}, 1000);
    // A second alarm joining the first changes the list but not whether it is empty, so no new
    // span starts.
    list.setActiveAlarms({"VSWR above 2", "Reflected power above 5 W"}, 1500);  // still one span
    ASSERT_EQ(list.alarmSpans().size(), 1u);
    EXPECT_EQ(list.alarmSpans().back().toMs, AlarmSpan::open);
    list.setActiveAlarms({}, 4000);
    list.setActiveAlarms({}, 4500);  // nothing to close
    list.setActiveAlarms({"Forward power below 10 W"}, 9000);
    ASSERT_EQ(list.alarmSpans().size(), 2u);
    EXPECT_EQ(list.alarmSpans()[0].fromMs, 1000);
    EXPECT_EQ(list.alarmSpans()[0].toMs, 4000);
    EXPECT_EQ(list.alarmSpans()[1].fromMs, 9000);
    EXPECT_EQ(list.activeAlarms(), std::vector<std::string>{"Forward power below 10 W"});
    // A clock set back cannot end a span before it began.
    list.setActiveAlarms({}, 8000);
    // The span is closed with no length, from 9000 to 9000.
    EXPECT_EQ(list.alarmSpans()[1].toMs, 9000);
    // A flapping alarm for a week keeps only the newest spans.
    for (std::int64_t t = 0; t < 3 * static_cast<std::int64_t>(EventList::spanCapacity); ++t) {
        // Each round opens and closes a span of its own, one millisecond long, so three times the
        // capacity is offered.
        list.setActiveAlarms({"VSWR above 2"}, 10'000 + 2 * t);
        list.setActiveAlarms({}, 10'001 + 2 * t);
    }
    EXPECT_EQ(list.alarmSpans().size(), EventList::spanCapacity);
}

}  // namespace
}  // namespace vrx
