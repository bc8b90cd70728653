// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// MeterLink against the simulated meter on a virtual wire: the framer, the protocol and the
// setup transfer joined as the program joins them, on a clock that moves only when driven.

#include "link/MeterLink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/VirtualWire.h"

namespace {

using vrx::Detector;
using vrx::MeterSim;
using vrx::testing::VirtualWire;

struct LinkOnWire : ::testing::Test {
    VirtualWire wire;
    std::vector<Detector> packets;  // as the observer saw them

    LinkOnWire() {
        wire.link.setPacketObserver([this](Detector d, const std::string&) { packets.push_back(d); });
    }

    bool linkUp() {
        wire.link.protocol().resetLink();
        return wire.runUntil([this] { return wire.state.commState == vrx::commData; }, 5000);
    }
};

TEST_F(LinkOnWire, ComesUpAgainstTheSimulatorAndPollsItsReadings) {
    wire.sim.setReadings(12.5, 0.5);
    wire.sim.setConfig("fwdFullScale", "200");
    ASSERT_TRUE(linkUp());
    EXPECT_EQ(wire.sim.receivedLog(), "ICD");
    // The configuration lines all came at once; the data request follows a full period on.
    EXPECT_EQ(wire.clock.now(), vrx::dataPollIntervalMs);
    std::vector<Detector> expected{Detector::pktInterrogate};
    expected.insert(expected.end(), wire.sim.configLines().size(), Detector::pktConfig);
    expected.push_back(Detector::pktData);
    EXPECT_EQ(packets, expected);

    EXPECT_TRUE(wire.link.protocol().linked());
    EXPECT_EQ(wire.state.fwdFullScale, 200.0f);
    EXPECT_EQ(wire.state.rflFullScale, 20.0f);
    EXPECT_EQ(wire.link.protocol().readings().fwdReading, 12.5);
    EXPECT_EQ(wire.link.protocol().readings().rflReading, 0.5);

    wire.sim.setReadings(3.0, 0.25);
    wire.runFor(10 * vrx::dataPollIntervalMs);
    EXPECT_EQ(wire.sim.counters().dataRequests, 11);
    EXPECT_EQ(wire.link.protocol().missCount(), 0);
    EXPECT_EQ(wire.link.protocol().readings().fwdReading, 3.0);
    EXPECT_EQ(wire.link.protocol().readings().rflReading, 0.25);
}

// A fetch while the link polls: the setup reply and the data replies share the stream.
struct FetchCase {
    const char* name;
    MeterSim::SetupFault fault;
    bool answered;
    std::int64_t endsAfterMs;  // from the command to the end of the wait
};

class SetupFetch : public LinkOnWire, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(SetupFetch, EndsWithTheReplyTheMetersErrorOrTheTimeOut) {
    ASSERT_TRUE(linkUp());
    wire.runFor(200);  // between two polls
    vrx::SetupTransfer& transfer = wire.link.transfer();
    wire.sim.faults().setup = GetParam().fault;
    const std::int64_t begun = wire.clock.now();
    transfer.beginGet(7);
    ASSERT_TRUE(wire.runUntil([&] { return !transfer.waiting(); }, vrx::setupTimeoutMs + 1000));
    EXPECT_EQ(wire.clock.now() - begun, GetParam().endsAfterMs);

    std::string line = "unchanged";
    EXPECT_EQ(transfer.finishGet(line), GetParam().answered);
    EXPECT_EQ(line, GetParam().answered ? "7," + wire.sim.setupLine(7) : "unchanged");
    EXPECT_EQ(transfer.setupAbort(), !GetParam().answered);
    EXPECT_FALSE(wire.setupTimer.active);
    EXPECT_EQ(wire.link.protocol().missCount(), 0);  // polling went on meanwhile
    EXPECT_EQ(wire.state.commState, vrx::commData);
}

INSTANTIATE_TEST_SUITE_P(MeterLink, SetupFetch,
                         ::testing::Values(FetchCase{"Answered", MeterSim::SetupFault::none, true, 0},
                                           FetchCase{"MetersSetupError", MeterSim::SetupFault::errSetup, false, 0},
                                           FetchCase{"Silence", MeterSim::SetupFault::silent, false,
                                                     vrx::setupTimeoutMs}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(LinkOnWire, APacketHeldPastItsCaptureTimeIsDroppedAtItsDeadline) {
    wire.sim.inject("CfwdFullScale=5", wire.clock.now());  // the line stalls before its CR LF
    ASSERT_TRUE(wire.runUntil([&] { return wire.link.framer().holding(); }, 10));
    const auto deadline = wire.link.deadline();
    ASSERT_EQ(deadline, wire.clock.now() + vrx::lineCaptureTimeoutMs);

    // No byte comes meanwhile: only the deadline wakes the wire.
    ASSERT_TRUE(wire.runUntil([&] { return !wire.link.deadline(); }, 2 * vrx::lineCaptureTimeoutMs));
    EXPECT_EQ(wire.clock.now(), *deadline);
    EXPECT_FALSE(wire.link.framer().holding());

    wire.sim.inject("00\r\n", wire.clock.now());  // the rest of the stale line is no packet
    ASSERT_TRUE(wire.runUntilQuiet(10));
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(wire.state.fwdFullScale, vrx::MeterState{}.fwdFullScale);
}

class PortLost : public LinkOnWire, public ::testing::WithParamInterface<bool> {};

TEST_P(PortLost, AbortsATransferOnlyWhileItWaits) {
    const bool waiting = GetParam();
    ASSERT_TRUE(linkUp());
    vrx::SetupTransfer& transfer = wire.link.transfer();
    if (!waiting) {
        transfer.beginGet(2);
        ASSERT_TRUE(wire.runUntil([&] { return !transfer.waiting(); }, 100));
        std::string line;
        ASSERT_TRUE(transfer.finishGet(line));
    }
    wire.sim.faults().setup = MeterSim::SetupFault::silent;
    if (waiting) transfer.beginGet(2);
    wire.runFor(100);
    ASSERT_EQ(transfer.waiting(), waiting);
    int settled = 0;
    transfer.setSettledHandler([&] { ++settled; });

    wire.port.open = false;
    wire.link.portLost();
    EXPECT_FALSE(transfer.waiting());
    EXPECT_EQ(transfer.setupAbort(), waiting);
    EXPECT_EQ(settled, waiting ? 1 : 0);
    EXPECT_EQ(wire.state.commState, vrx::commNoMeter);
    EXPECT_FALSE(wire.link.protocol().linked());
}

INSTANTIATE_TEST_SUITE_P(MeterLink, PortLost, ::testing::Bool(),
                         [](const auto& tc) { return std::string(tc.param ? "TransferWaiting" : "NoTransfer"); });

}  // namespace
