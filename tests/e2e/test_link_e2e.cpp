// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The meter link end to end: the real MeterChannel and QSerialPort against the simulated meter
// on a pseudo-terminal.

#include "SimHarness.h"
#include "channel/MeterChannel.h"

#include <QByteArray>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using vrx::MeterSim;
using vrx::e2e::SimHarness;
using vrx::e2e::waitUntil;

// The harness itself, with a bare QSerialPort: COM1's variable names the simulator, which
// answers, and pulling the cable takes the device away and shows on the port (Qt 6.4 on
// reading; Qt 6.7 and later only on the next write).
TEST(SimHarness, PointsComOneAtASimulatorThatAnswersQSerialPort) {
    SimHarness sim;
    const char* com1 = std::getenv("VRXTOOL_COM1");
    ASSERT_NE(com1, nullptr);
    EXPECT_EQ(std::string(com1), sim.slavePath());

    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(com1));
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.clear();
    QByteArray got;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { got += port.readAll(); });
    port.write("I");
    ASSERT_TRUE(waitUntil([&] { return got.endsWith("\r\n"); })) << got.toStdString();
    EXPECT_EQ(got, QByteArray("4689 VRX simulator 1.0\r\n"));
    EXPECT_TRUE(sim.clientConnected());
    EXPECT_EQ(sim.received(), "I");

    int errors = 0;
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError) {
            ++errors;
            port.close();  // the floods of Qt 6.4 stop only when the port is closed
        }
    });
    const std::string device = sim.slavePath();
    sim.unplug();
    EXPECT_TRUE(waitUntil([&] { return ::access(device.c_str(), F_OK) != 0; })) << device;
    if (port.isOpen()) port.write("I");
    EXPECT_TRUE(waitUntil([&] { return errors > 0; }));
    EXPECT_FALSE(port.isOpen());
}

TEST(SimHarness, ReplugPointsComOneAtTheNewDeviceAndRestoresItAtTheEnd) {
    ::setenv("VRXTOOL_COM1", "/dev/ttyS0", 1);
    {
        SimHarness sim;
        sim.unplug();
        EXPECT_EQ(sim.slavePath(), "");
        ASSERT_TRUE(sim.replug());
        EXPECT_EQ(std::string(std::getenv("VRXTOOL_COM1")), sim.slavePath());

        QSerialPort port;
        port.setPortName(QString::fromStdString(sim.slavePath()));
        ASSERT_TRUE(port.open(QIODevice::ReadWrite));
        port.clear();
        QByteArray got;
        QObject::connect(&port, &QSerialPort::readyRead, [&] { got += port.readAll(); });
        port.write("SGET,20\r");
        const QByteArray want = QByteArray::fromStdString("SGET,20," + MeterSim::defaultSetupLine(20) + "\r");
        EXPECT_TRUE(waitUntil([&] { return got.size() >= want.size(); }));
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(std::string(std::getenv("VRXTOOL_COM1")), "/dev/ttyS0");
    ::unsetenv("VRXTOOL_COM1");
}

// --- the real MeterChannel against the simulator ---------------------------------------------

namespace {

using vrx::MeterChannel;
using vrx::e2e::keepRunning;
using vrx::e2e::MessageRecorder;

std::size_t countOf(const std::string& s, char c) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// COM1 on the simulator, with the part of the display cycle that keeps the link alive:
// every 500 ms the interrogation while no meter is linked.
struct LinkE2e : ::testing::Test {
    MessageRecorder messages;
    SimHarness sim;
    MeterChannel comm;
    vrx::MeterState& state = comm.state();

    LinkE2e() {
        sim.setReadings(12.5, 0.25);
        // The channel's own tick keeps the link alive (the interrogation while no meter is
        // linked); it runs from where the test starts it.
        comm.core().stopTicks();
    }

    bool hasReadings(double fwd, double rfl) const {
        return state.commState == vrx::commData && comm.readings().fwdReading == fwd &&
               comm.readings().rflReading == rfl;
    }

    // The user picks COM1: open, reset, and the display cycle running.
    void link() {
        ASSERT_TRUE(comm.openPort(1));
        comm.core().startTicks();
        comm.resetLink();
        ASSERT_TRUE(waitUntil([&] { return hasReadings(12.5, 0.25); }))
            << "commState " << int(state.commState) << ", sent " << sim.received();
    }

    // What the setup editor does before transfers: the measurement side paused.
    void pauseMeasurement() {
        comm.core().stopTicks();
        comm.dataPollTimer().stop();
        comm.setMeasurementDetectorsEnabled(false);
    }

    QTimer& setupTimer() { return static_cast<vrx::QtLinkTimer&>(comm.setupTimer()).timer(); }
};

}  // namespace

TEST_F(LinkE2e, OpenAndResetReachDataWithTheMetersConfigurationAndReadings) {
    link();
    EXPECT_TRUE(comm.readings().linked);
    EXPECT_EQ(state.fwdFullScale, 100.0f);
    EXPECT_EQ(state.fwdRflRatio, 10.0f);
    EXPECT_EQ(state.rflFullScale, 10.0f);
    EXPECT_EQ(state.features, 195);
    EXPECT_EQ(state.elemType, 1);
    EXPECT_EQ(state.measType, 1);
    EXPECT_EQ(state.setupNum, 1);
    EXPECT_NEAR(state.fwdFloor, 0.1, 1e-6);  // DynRange 30 below 100 W
    EXPECT_NEAR(state.rflFloor, 0.01, 1e-7);
    // The wire, in the order of the exchange: interrogation, configuration request, data.
    const std::string sent = sim.received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 'I');
    EXPECT_LT(sent.find('C'), sent.find('D'));
    EXPECT_TRUE(messages.messages().empty());

    // Polling goes on: new readings reach the link.
    sim.setReadings(80.25, 1.5);
    EXPECT_TRUE(waitUntil([&] { return hasReadings(80.25, 1.5); }));
}

TEST_F(LinkE2e, SilenceLosesTheLinkAfterThreeMissedPollsAndItRecovers) {
    link();
    std::size_t mark = 0;
    sim.withSim([&](MeterSim& m) {
        m.faults().silent = true;
        mark = m.receivedLog().size();
    });
    ASSERT_TRUE(waitUntil([&] { return state.commState == vrx::commNoMeter && !comm.readings().linked; }));
    keepRunning(600);  // a further poll tick would have written another "D"
    EXPECT_EQ(countOf(sim.received().substr(mark), 'D'), 3u);

    sim.setFaults([](MeterSim::Faults& f) { f.silent = false; });
    sim.setReadings(3.0, 0.5);
    EXPECT_TRUE(waitUntil([&] { return hasReadings(3.0, 0.5) && comm.readings().linked; }));
}

TEST_F(LinkE2e, NoSensorShowsAsStateThreeUntilDataReturns) {
    link();
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
    ASSERT_TRUE(waitUntil([&] { return state.commState == vrx::commNoSensor; }));
    keepRunning(1600);  // polling goes on and the link holds: three polls answered with ERRsensor
    EXPECT_EQ(state.commState, vrx::commNoSensor);
    EXPECT_TRUE(comm.readings().linked);
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = false; });
    EXPECT_TRUE(waitUntil([&] { return state.commState == vrx::commData; }));
}

TEST_F(LinkE2e, BangInDataMakesTheLinkReadTheConfigurationAgain) {
    link();
    const int before = sim.withSim([](MeterSim& m) { return m.counters().configRequests; });
    sim.withSim([](MeterSim& m) {
        m.faults().bangInData = true;
        m.setConfig("DynRange", "20");
    });
    ASSERT_TRUE(
        waitUntil([&] { return sim.withSim([](MeterSim& m) { return m.counters().configRequests; }) > before; }));
    sim.setFaults([](MeterSim::Faults& f) { f.bangInData = false; });
    EXPECT_TRUE(waitUntil([&] { return std::abs(state.fwdFloor - 1.0) < 1e-6 && hasReadings(12.5, 0.25); }));
}

// Line faults the framer must see through on a real port: noise before every reply,
// replies split into single bytes, every reply twice.
TEST_F(LinkE2e, LinksThroughNoiseSplitAndDuplicatedReplies) {
    sim.setFaults([](MeterSim::Faults& f) {
        f.noiseBytes = 7;
        f.splitBytes = true;
        f.splitGapMs = 1;
        f.duplicate = true;
    });
    link();
    EXPECT_EQ(state.fwdFullScale, 100.0f);
    EXPECT_EQ(state.features, 195);
}

// Garbage of every byte value in the middle of polling: the link may drop readings or lose
// the meter for a while, but it ends up linked with true readings again.
TEST_F(LinkE2e, RecoversFromAFloodOfGarbage) {
    link();
    const std::int64_t now = sim.nowMs();
    sim.withSim([&](MeterSim& m) {
        m.seedNoise(2026);
        m.injectNoise(300'000, true, now);
    });
    sim.setReadings(4.5, 0.125);
    EXPECT_TRUE(waitUntil([&] { return hasReadings(4.5, 0.125) && comm.readings().linked; }, 15000));
    EXPECT_TRUE(comm.isOpen());
}

TEST(LinkE2ePaced, LinksAtNineSixHundredBaud) {
    SimHarness sim(SimHarness::Options{true, 1});
    sim.setReadings(7.5, 0.125);
    MeterChannel comm;
    vrx::MeterState& state = comm.state();
    // The channel's own tick keeps the link alive; it runs from where the test starts it.
    comm.core().stopTicks();
    ASSERT_TRUE(comm.openPort(1));
    comm.core().startTicks();
    comm.resetLink();
    EXPECT_TRUE(waitUntil(
        [&] {
            return state.commState == vrx::commData && comm.readings().fwdReading == 7.5 &&
                   comm.readings().rflReading == 0.125;
        },
        10000));
}

TEST_F(LinkE2e, AllTwentySetupsTravelBothWaysVerbatim) {
    link();
    pauseMeasurement();
    sim.clearReceived();
    for (int n = 1; n <= MeterSim::setupCount; ++n) {
        std::string line = "unchanged";
        ASSERT_TRUE(comm.getSetup(n, line)) << "setup " << n;
        EXPECT_EQ(line, std::to_string(n) + "," + MeterSim::defaultSetupLine(n));
    }
    std::string expectFetches;
    for (int n = 1; n <= MeterSim::setupCount; ++n) expectFetches += "SGET," + std::to_string(n) + "\r";
    EXPECT_EQ(sim.received(), expectFetches);

    sim.clearReceived();
    std::string expectStores;
    auto newLine = [](int n) {
        return "\"S\xE9t " + std::to_string(n) + "\",Y,1.5,2,0.25,0,\"a,b\",\"\"\"q\",\"E\xFF\",50,\"\",\"pw" +
               std::to_string(n) + "\"";
    };
    for (int n = 1; n <= MeterSim::setupCount; ++n) {
        const std::string numbered = std::to_string(n) + "," + newLine(n);
        ASSERT_TRUE(comm.storeSetup(n, numbered)) << "setup " << n;
        expectStores += "SSTO," + numbered + "\r";
    }
    EXPECT_EQ(sim.received(), expectStores);
    for (int n = 1; n <= MeterSim::setupCount; ++n) {
        EXPECT_EQ(sim.setupLine(n), newLine(n));
        std::string line;
        ASSERT_TRUE(comm.getSetup(n, line));
        EXPECT_EQ(line, std::to_string(n) + "," + newLine(n));
    }
}

TEST_F(LinkE2e, OtherAcknowledgementFormsAreAcceptedAndASpacedFetchHeadIsNot) {
    link();
    pauseMeasurement();
    for (const char* ack : {"sok", "S OK ", "SOK,anything"}) {
        sim.withSim([&](MeterSim& m) { m.setStoreAck(ack); });
        EXPECT_TRUE(comm.storeSetup(12, "12,x")) << ack;
    }
    sim.withSim([](MeterSim& m) { m.setFetchHead("S GET,"); });
    std::string line = "unchanged";
    EXPECT_FALSE(comm.getSetup(3, line));  // ignored, so the wait runs out
    EXPECT_EQ(line, "unchanged");
}

TEST_F(LinkE2e, SetupErrorEndsEitherTransferAtOnceWithFalse) {
    link();
    pauseMeasurement();
    int timeouts = 0;
    QObject::connect(&setupTimer(), &QTimer::timeout, [&] { ++timeouts; });
    sim.setFaults([](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::errSetup; });
    std::string line = "unchanged";
    EXPECT_FALSE(comm.getSetup(4, line));
    EXPECT_EQ(line, "unchanged");
    EXPECT_FALSE(comm.storeSetup(4, "4,new"));
    EXPECT_EQ(sim.setupLine(4), MeterSim::defaultSetupLine(4));
    EXPECT_EQ(timeouts, 0);  // the error reply ended both waits, not the 5 s
}

TEST_F(LinkE2e, SilentSetupCommandsFailAfterFiveSecondsWhileTimersRun) {
    link();
    pauseMeasurement();
    int timeouts = 0;
    int otherTicks = 0;
    QObject::connect(&setupTimer(), &QTimer::timeout, [&] { ++timeouts; });
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++otherTicks; });
    other.start(100);
    sim.setFaults([](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::silent; });
    std::string line = "unchanged";
    EXPECT_FALSE(comm.getSetup(9, line));
    EXPECT_EQ(line, "unchanged");
    EXPECT_EQ(timeouts, 1);
    EXPECT_GT(otherTicks, 0);  // the wait kept the event loop serving timers
    EXPECT_FALSE(comm.storeSetup(9, "9,new"));
    EXPECT_EQ(timeouts, 2);
    EXPECT_EQ(sim.setupLine(9), MeterSim::defaultSetupLine(9));
}

TEST_F(LinkE2e, UnplugClosesThePortReportsOnceAndReplugLinksAgain) {
    link();
    QSignalSpy lost(&comm, &MeterChannel::portLost);
    const std::string device = sim.slavePath();
    sim.unplug();
    ASSERT_TRUE(waitUntil([&] { return lost.count() > 0; }));
    keepRunning(1600);  // long enough for a flood of reports or three poll ticks
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(0).toString().toStdString(), device);
    EXPECT_FALSE(comm.isOpen());
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    EXPECT_FALSE(comm.readings().linked);
    EXPECT_TRUE(messages.messages().empty());  // telling the user is the main window's part

    ASSERT_TRUE(sim.replug());
    sim.setReadings(1.0, 0.5);
    ASSERT_TRUE(comm.openPort(1));
    comm.resetLink();
    EXPECT_TRUE(waitUntil([&] { return hasReadings(1.0, 0.5); }));
}

// The channel tells nobody: the refusal comes back with the text for the caller to show.
TEST_F(LinkE2e, MissingDeviceAndDeviceInUseAreRefusedWithTheirMessages) {
    ::setenv("VRXTOOL_COM2", "/dev/vrx-no-such-port", 1);
    const vrx::OpenOutcome missing = comm.openPort(2);
    EXPECT_EQ(missing.kind, vrx::OpenOutcome::Kind::refused);
    EXPECT_EQ(missing.text, "Error setting COM Port!  Please select a different port.");
    EXPECT_EQ(missing.caption, "Error");
    ::unsetenv("VRXTOOL_COM2");

    QSerialPort other;  // another program holding the simulator's device
    other.setPortName(QString::fromStdString(sim.slavePath()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    const vrx::OpenOutcome inUse = comm.openPort(1);
    EXPECT_EQ(inUse.kind, vrx::OpenOutcome::Kind::refused);
    EXPECT_EQ(inUse.caption, "Port in Use");
    EXPECT_FALSE(comm.isOpen());
    EXPECT_TRUE(messages.messages().empty());
}
