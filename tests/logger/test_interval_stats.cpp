// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of a record's interval over runs of display ticks: steady and varying readings,
// the link coming up, a No Sensor spell and a lost meter inside the interval, readings over
// range, a meter without reflected measurement.

#include "logger/IntervalStats.h"

#include "display/Samples.h"
#include "logger/ReadingMessages.h"
#include "support/TestMeter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using vrx::logger::IntervalStats;
using vrx::logger::IntervalSummary;

constexpr double nan = vrx::MeterSample::noValue;

// One tick: data with these readings, or a tick in another link state.
struct Tick {
    std::uint8_t state;
    double fwd = 0;
    double rfl = 0;
};
Tick data(double fwd, double rfl) { return {vrx::commData, fwd, rfl}; }
constexpr Tick noSensor{vrx::commNoSensor};
constexpr Tick noMeter{vrx::commNoMeter};
constexpr Tick take{0xFF};  // a record: the figures so far are taken and a new interval begins

vrx::MeterSample sampleOf(const Tick& t, std::uint16_t features) {
    vrx::MeterState cfg = vrx::test::meter(features);
    cfg.commState = t.state;
    vrx::LinkReadings r;
    r.fwdReading = t.fwd;
    r.rflReading = t.rfl;
    r.linked = t.state != vrx::commNoMeter;
    return vrx::makeSample(vrx::SampleTime{}, cfg, r);
}

double vswrOf(double fwd, double rfl) {
    const double rho = std::sqrt(rfl / fwd);
    return (1 + rho) / (1 - rho);
}

void expectNear(double want, double got, const char* what) {
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << what << " " << got;
    else
        EXPECT_NEAR(want, got, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

struct Case {
    const char* name;
    std::vector<Tick> ticks;  // the last interval's summary is checked
    std::uint16_t features;
    IntervalSummary want;
};

TEST(IntervalStats, RunsOfTicks) {
    const Case cases[] = {
        {"steady",
         {data(25, 1), data(25, 1), data(25, 1), data(25, 1)},
         3,
         {4, 0, 0, 25, 25, 25, 1, 1, 1, vswrOf(25, 1)}},
        {"varying: the extremes and the mean",
         {data(10, 1), data(30, 0.5), data(20, 2)},
         3,
         {3, 0, 0, 10, 30, 20, 0.5, 2, 3.5 / 3, vswrOf(10, 1)}},
        {"the link coming up is no gap",
         {noMeter, noMeter, noSensor, data(25, 1), data(35, 1)},
         3,
         {2, 0, 0, 25, 35, 30, 1, 1, 1, vswrOf(25, 1)}},
        {"a No Sensor spell and a lost meter inside the interval",
         {data(25, 1), noSensor, noSensor, noSensor, data(45, 1), noMeter, noMeter, data(50, 2)},
         3,
         {3, 5, 0, 25, 50, 40, 1, 2, 4.0 / 3, vswrOf(25, 1)}},
        // Over range counts at the limit, 1.2 x full scale, as the log writes it.
        {"over range",
         {data(25, 1), data(500, 1), data(50, 13)},
         3,
         {3, 0, 2, 25, 120, 65, 1, 12, 14.0 / 3, vswrOf(50, 12)}},
        {"only the ticks since the last record",
         {data(90, 9), data(80, 8), take, data(20, 1), data(30, 1)},
         3,
         {2, 0, 0, 20, 30, 25, 1, 1, 1, vswrOf(20, 1)}},
        {"an interval of nothing but gaps",
         {data(25, 1), take, noSensor, noMeter},
         3,
         {0, 2, 0, nan, nan, nan, nan, nan, nan, nan}},
        {"no reflected measurement", {data(7.5, 2), data(8.5, 2)}, 1, {2, 0, 0, 7.5, 8.5, 8, nan, nan, nan, nan}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntervalStats stats;
        for (const Tick& t : c.ticks) {
            if (t.state == take.state)
                stats.take();
            else
                stats.add(sampleOf(t, c.features));
        }
        const IntervalSummary got = stats.take();
        EXPECT_EQ(got.samples, c.want.samples);
        EXPECT_EQ(got.gaps, c.want.gaps);
        EXPECT_EQ(got.overRange, c.want.overRange);
        expectNear(c.want.fwdMin, got.fwdMin, "fwdMin");
        expectNear(c.want.fwdMax, got.fwdMax, "fwdMax");
        expectNear(c.want.fwdMean, got.fwdMean, "fwdMean");
        expectNear(c.want.rflMin, got.rflMin, "rflMin");
        expectNear(c.want.rflMax, got.rflMax, "rflMax");
        expectNear(c.want.rflMean, got.rflMean, "rflMean");
        expectNear(c.want.vswrMax, got.vswrMax, "vswrMax");
        // Taking starts afresh.
        EXPECT_EQ(stats.take().samples, 0u);
    }
}

TEST(IntervalStats, TheMessageCarriesTheFiguresRoundedAsTheLog) {
    IntervalStats stats;
    for (const Tick& t : {data(10, 1), data(20, 1), data(20, 2), noSensor}) stats.add(sampleOf(t, 3));
    const IntervalSummary s = stats.take();
    const vrx::MeterSample record = sampleOf(data(20, 2), 3);
    const auto j = nlohmann::json::parse(vrx::logger::readingJson(record, {}, &s));
    EXPECT_EQ(j["forward_w_min"], 10.0);
    EXPECT_EQ(j["forward_w_max"], 20.0);
    // 16.666... W with the log's decimals for forward watts.
    EXPECT_EQ(j["forward_w_mean"], 16.667);
    EXPECT_EQ(j["reflected_w_mean"], 1.3333);
    // The worst tick, 10 W with 1 W back, in the log's three digits.
    EXPECT_EQ(j["vswr_max"], 1.92);
    EXPECT_EQ(j["samples"], 3);
    EXPECT_EQ(j["gaps"], 1);
    EXPECT_EQ(j["overrange_samples"], 0);
    // The record's own values stay the snapshot's.
    EXPECT_EQ(j["forward_w"], 20.0);

    // Without figures (one record a second) the message is the record alone; with an
    // interval of gaps only, the figures are null.
    EXPECT_FALSE(nlohmann::json::parse(vrx::logger::readingJson(record)).contains("samples"));
    IntervalStats gapsOnly;
    gapsOnly.add(sampleOf(data(20, 2), 3));
    gapsOnly.take();
    gapsOnly.add(sampleOf(noMeter, 3));
    const IntervalSummary g = gapsOnly.take();
    const auto k = nlohmann::json::parse(vrx::logger::readingJson(record, {}, &g));
    EXPECT_TRUE(k["forward_w_max"].is_null());
    EXPECT_TRUE(k["vswr_max"].is_null());
    EXPECT_EQ(k["gaps"], 1);
}

}  // namespace
