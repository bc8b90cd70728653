// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// One meter's channel on a fake clock: from a byte received to a sample, the tick's place
// after the reply, the interrogation while no meter is linked, the loan of the link to the
// setup editor and its hand-back; and two channels on one clock that do not touch each other.

#include "support/SampleWatch.h"
#include "support/VirtualChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vrx {
namespace {

using testing::runChannels;
using testing::VirtualChannel;

bool linkedWithData(VirtualChannel& c) { return c.state().commState == commData && c.core.readings().linked; }

// What a subscriber sees of a tick, for comparing runs.
struct Seen {
    std::int64_t utcMs;
    int commState;
    double fwd;
    double rfl;
    bool operator==(const Seen&) const = default;
};

TEST(ChannelCore, FromTheFirstByteToASampleOnTheFakeClock) {
    VirtualChannel meter;
    meter.sim.setReadings(42.0, 0.5);
    std::vector<MeterSample> samples;
    test::SampleWatch watch(meter.core.samples(), [&](const MeterSample& s) { samples.push_back(s); });
    ASSERT_TRUE(meter.runUntil(
        [&] { return linkedWithData(meter) && !samples.empty() && samples.back().commState == commData; }, 5000));
    EXPECT_DOUBLE_EQ(samples.back().fwdPower, 42.0);
    EXPECT_DOUBLE_EQ(samples.back().rflPower, 0.5);
    EXPECT_EQ(samples.back().utcMs, meter.clock.now());
}

// Each tick in the data state comes right after the reply of its poll, at the same moment of
// the clock; ticks stay 250 to 750 ms apart while the phase moves.
TEST(ChannelCore, TheTickFollowsTheDataReply) {
    struct Case {
        const char* name;
        int lateMs;  // the meter answers this much later
    };
    for (const Case c : {Case{"prompt", 0}, Case{"late 120 ms", 120}, Case{"late 380 ms", 380}}) {
        VirtualChannel meter;
        MeterSim::Faults faults;
        faults.lateMs = c.lateMs;
        meter.sim.faults() = faults;
        std::int64_t lastReply = -1;
        std::vector<std::int64_t> sinceReply, ticks;
        meter.core.onDataReply = [&] { lastReply = meter.clock.now(); };
        meter.core.onTicked = [&] {
            ticks.push_back(meter.clock.now());
            if (meter.state().commState == commData && lastReply >= 0)
                sinceReply.push_back(meter.clock.now() - lastReply);
        };
        ASSERT_TRUE(meter.runUntil([&] { return linkedWithData(meter); }, 20000)) << c.name;
        sinceReply.clear();
        ticks.clear();
        meter.runFor(10000);
        ASSERT_GE(sinceReply.size(), 15u) << c.name;
        // The first ticks after link-up may still be on their way to the reply.
        const std::vector<std::int64_t> settled(sinceReply.begin() + 3, sinceReply.end());
        for (std::int64_t d : settled) EXPECT_EQ(d, 0) << c.name;  // at the reply itself
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i] - ticks[i - 1], TickPhase::periodMs / 2) << c.name;
            EXPECT_LE(ticks[i] - ticks[i - 1], TickPhase::periodMs * 3 / 2) << c.name;
        }
    }
}

TEST(ChannelCore, WhileNoMeterAnswersEachTickAsksForOne) {
    VirtualChannel meter;
    MeterSim::Faults faults;
    faults.silent = true;
    meter.sim.faults() = faults;
    meter.port.take();
    int ticks = 0;
    meter.core.onTicked = [&] { ++ticks; };
    meter.runFor(5000);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(meter.port.take(), std::string(10, 'I'));

    // A closed port is asked nothing.
    meter.port.open = false;
    meter.runFor(2000);
    EXPECT_EQ(meter.port.take(), "");
}

// The editor borrows the link: no tick, no poll, only setup and error replies framed, and
// nothing left from before. The hand-back runs in its fixed order.
TEST(ChannelCore, TheLoanStopsTheMeasurementAndTheHandBackRunsInOrder) {
    VirtualChannel meter;
    ASSERT_TRUE(meter.runUntil([&] { return linkedWithData(meter); }, 5000));
    const int flushesBefore = meter.port.inFlushes;
    meter.core.lendToEditor();
    EXPECT_TRUE(meter.core.lent());
    EXPECT_FALSE(meter.tickTimer.isActive());
    EXPECT_FALSE(meter.pollTimer.isActive());
    EXPECT_EQ(meter.port.inFlushes, flushesBefore + 1);
    for (Detector d : {Detector::pktInterrogate, Detector::pktConfig, Detector::pktData})
        EXPECT_FALSE(meter.core.link().framer().enabled(d));
    for (Detector d : {Detector::pktError, Detector::pktSetup}) EXPECT_TRUE(meter.core.link().framer().enabled(d));
    meter.port.take();
    int ticks = 0;
    meter.core.onTicked = [&] { ++ticks; };
    meter.runFor(3000);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(meter.port.take(), "") << "no data request while lent";

    // What the window that lent the link finds when it is shown again, and after.
    std::vector<std::string> atShow;
    meter.core.giveBack([&] {
        atShow.push_back(meter.core.link().framer().enabled(Detector::pktData) ? "detectors on" : "detectors off");
        atShow.push_back(meter.port.inFlushes == flushesBefore + 2 ? "input emptied" : "input kept");
        atShow.push_back(meter.state().commState == commData ? "commState as it was" : "commState changed");
        atShow.push_back(meter.tickTimer.isActive() ? "ticking" : "not ticking");
        atShow.push_back(meter.port.written.empty() ? "nothing written" : "written");
    });
    EXPECT_EQ(atShow, (std::vector<std::string>{"detectors on", "input emptied", "commState as it was", "not ticking",
                                                "nothing written"}));
    EXPECT_FALSE(meter.core.lent());
    EXPECT_EQ(meter.state().commState, commNoMeter);
    EXPECT_TRUE(meter.tickTimer.isActive());
    EXPECT_EQ(meter.tickTimer.interval(), TickPhase::periodMs);
    EXPECT_TRUE(meter.pollTimer.isActive());
    EXPECT_EQ(meter.pollTimer.interval(), dataPollIntervalMs);
    EXPECT_EQ(meter.port.take(), "I") << "the link reset looks for the meter";
    EXPECT_TRUE(meter.runUntil([&] { return linkedWithData(meter); }, 5000));
}

// Two meters on one clock, as one program polls them: a loss, a No Sensor spell and a setup
// loan on one leave the other's samples exactly as they are when it runs alone.
TEST(ChannelCore, TwoChannelsOnOneClockDoNotTouchEachOther) {
    auto prepareB = [](VirtualChannel& b) {
        b.sim.seedNoise(7);
        b.sim.setReadings(75.0, 2.5);
    };

    std::vector<Seen> alone;
    {
        testing::FakeClock clock;
        VirtualChannel b(clock);
        prepareB(b);
        test::SampleWatch w(b.core.samples(), [&](const MeterSample& s) {
            alone.push_back({s.utcMs, s.commState, s.fwdReading, s.rflReading});
        });
        runChannels(
            {&b}, [] { return false; }, 60000);
    }

    std::vector<Seen> together;
    testing::FakeClock clock;
    VirtualChannel a(clock), b(clock);
    prepareB(b);
    a.sim.setReadings(10.0, 0.1);
    test::SampleWatch w(b.core.samples(), [&](const MeterSample& s) {
        together.push_back({s.utcMs, s.commState, s.fwdReading, s.rflReading});
    });
    std::vector<int> aStates;
    test::SampleWatch wa(a.core.samples(), [&](const MeterSample& s) { aStates.push_back(s.commState); });
    auto both = [&](const std::function<bool()>& done, std::int64_t ms) { return runChannels({&a, &b}, done, ms); };

    ASSERT_TRUE(both([&] { return linkedWithData(a); }, 5000));
    both([] { return false; }, 5000);
    a.unplug();  // the loss
    EXPECT_EQ(a.state().commState, commNoMeter);
    both([] { return false; }, 5000);
    a.replug();
    ASSERT_TRUE(both([&] { return linkedWithData(a); }, 10000));
    MeterSim::Faults noSensor;  // a No Sensor spell
    noSensor.noSensor = true;
    a.sim.faults() = noSensor;
    ASSERT_TRUE(both([&] { return a.state().commState == commNoSensor; }, 5000));
    both([] { return false; }, 3000);
    a.sim.faults() = MeterSim::Faults{};
    ASSERT_TRUE(both([&] { return a.state().commState == commData; }, 5000));
    a.core.lendToEditor();  // the setup loan, with a fetch
    a.core.link().transfer().beginGet(3);
    ASSERT_TRUE(both([&] { return !a.core.link().transfer().waiting(); }, 6000));
    std::string line;
    EXPECT_TRUE(a.core.link().transfer().finishGet(line));
    a.core.giveBack();
    ASSERT_TRUE(both([&] { return linkedWithData(a); }, 5000));
    runChannels(
        {&a, &b}, [] { return false; }, 60000 - clock.now());

    EXPECT_NE(std::find(aStates.begin(), aStates.end(), int(commNoSensor)), aStates.end());
    ASSERT_EQ(together.size(), alone.size());
    EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace vrx
