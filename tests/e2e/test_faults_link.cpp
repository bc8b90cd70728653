// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// What a cable and a meter can do to the link, end to end: the program's real classes and
// QSerialPort against the simulated meter on a pseudo-terminal. Each case asserts the sound
// behaviour by counting (reports, messages, commands, CPU seconds), never by timing.

#include "FaultSupport.h"
#include "SimHarness.h"

#include <QAction>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "../logging/LogTestFiles.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "setups/Setup.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupLine.h"

namespace vrx {
namespace {

using e2e::countCaption;
using e2e::countText;
using e2e::keepRunning;
using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

const std::string lostCaption = "Serial Port Lost";

std::size_t countOf(const std::string& s, char c) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// --- the cable pulled -----------------------------------------------------------------------

// The whole program on COM1, logging 60 records a minute into a scratch file.
class CablePulled : public ::testing::Test {
protected:
    void SetUp() override {
        sim.setReadings(25, 1);
        createForms();
        frmMain->regional = RegionalSettings{};
        frmMain->chooseLogFile = [this] { return std::optional<std::string>(logPath); };
        frmMain->LogFile1->trigger();
        frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
        frmMain->Frequency1->trigger();
    }
    void TearDown() override { destroyForms(); }

    void linkAndLog() {
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
        frmMain->Active1->trigger();
        ASSERT_TRUE(frmMain->logControl.logActive);
        ASSERT_TRUE(waitUntil([&] { return e2e::crlfLines(test::readWhole(logPath)).size() >= 3; }, 10000));
    }

    // Watches from the moment before the cable is pulled: reports of the lost port and the
    // process's CPU time.
    struct LossWatch {
        QSignalSpy lost{frmComm, &MeterChannel::portLost};
        double cpuBefore = e2e::processCpuSeconds();
    };

    // What follows a pull: the port closed within a second, one report of the lost port,
    // and no storm of errors behind it (a storm keeps a core busy).
    void expectOneQuietReport(LossWatch& watch) {
        EXPECT_TRUE(waitUntil([] { return !frmComm->isOpen(); }, 1000));
        keepRunning(2000);  // the window in which a storm would burn its CPU seconds
        const double cpu = e2e::processCpuSeconds() - watch.cpuBefore;
        EXPECT_LT(cpu, 1.0) << "CPU seconds from the pull to 2 s after the loss";
        EXPECT_EQ(watch.lost.count(), 1);
        EXPECT_EQ(countCaption(recorder, lostCaption), 1);
        EXPECT_FALSE(frmComm->isOpen());
        EXPECT_EQ(frmMain->meter.commState, commNoMeter);
    }

    void expectLogEndsWithACompleteRecord() {
        std::string tail;
        const auto lines = e2e::crlfLines(test::readWhole(logPath), &tail);
        EXPECT_EQ(tail, "") << "a torn last line";
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front() + "\r\n", test::headerLine);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(e2e::fieldCount(lines[i]), 10u) << lines[i];
            EXPECT_NE(lines[i].find(",25.000000,43.979000,1.000000,30.000000,"), std::string::npos) << lines[i];
        }
    }

    // After a replug the user picks COM1 again and the link comes back.
    void replugAndRelink() {
        ASSERT_TRUE(sim.replug());
        sim.setReadings(2, 0.5);
        frmMain->COM11->trigger();
        EXPECT_TRUE(frmComm->isOpen());
        EXPECT_TRUE(
            waitUntil([] { return frmMain->meter.commState == commData && frmComm->readings().fwdReading == 2.0; }));
    }

    SimHarness sim;
    MessageRecorder recorder;
    test::ScratchFolder dir;
    std::string logPath = dir.file("vrx.log");
};

TEST_F(CablePulled, WhilePolling) {
    linkAndLog();
    recorder.clear();
    LossWatch watch;
    sim.unplug();
    expectOneQuietReport(watch);
    EXPECT_EQ(recorder.messages().size(), 1u);
    // Logging stays on; no data tick comes while no meter is linked.
    const std::string logBefore = test::readWhole(logPath);
    keepRunning(1200);
    EXPECT_EQ(test::readWhole(logPath), logBefore);
    expectLogEndsWithACompleteRecord();
    replugAndRelink();
}

// A device that goes away under its name (its /dev/serial/by-id link, as the adapter is
// pulled) is a lost port, even while the port itself says nothing, as under Qt 6.7 and later.
TEST_F(CablePulled, TheDeviceNameGoingAwayLosesThePort) {
    const std::string link = dir.file("by-id-link");
    ASSERT_EQ(::symlink(sim.slavePath().c_str(), link.c_str()), 0);
    ::setenv("VRXTOOL_COM1", link.c_str(), 1);  // the harness puts the variable back at the end
    linkAndLog();
    recorder.clear();
    LossWatch watch;
    ASSERT_EQ(::unlink(link.c_str()), 0);
    expectOneQuietReport(watch);
    EXPECT_EQ(recorder.messages().size(), 1u);
}

// The same while the setup editor has the link: no tick runs and nothing is written.
TEST_F(CablePulled, TheDeviceNameGoingAwayWhileTheEditorHasTheLinkLosesThePort) {
    const std::string link = dir.file("by-id-link");
    ASSERT_EQ(::symlink(sim.slavePath().c_str(), link.c_str()), 0);
    ::setenv("VRXTOOL_COM1", link.c_str(), 1);
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
    frmComm->lendToEditor();
    keepRunning(1000);  // past the last tick
    recorder.clear();
    LossWatch watch;
    ASSERT_EQ(::unlink(link.c_str()), 0);
    expectOneQuietReport(watch);
    EXPECT_EQ(recorder.messages().size(), 1u);
    frmComm->giveBack();
}

// A USB adapter pulled out hangs its terminal up: from then on every read answers nothing at
// once, as on a line that is merely quiet. The reading tells the two apart, also while
// nothing is written that could fail (the setup editor has the link).
TEST_F(CablePulled, TheTerminalHangingUpLosesThePort) {
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
    frmComm->lendToEditor();
    keepRunning(600);  // past the last poll
    recorder.clear();
    // Hanging a terminal up is for root (CAP_SYS_ADMIN), as is opening one held exclusively.
    const int other = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other < 0) GTEST_SKIP() << "cannot open the terminal beside the program: " << std::strerror(errno);
    LossWatch watch;
    if (::ioctl(other, TIOCVHANGUP) != 0) {
        const int err = errno;
        ::close(other);
        GTEST_SKIP() << "cannot hang the terminal up: " << std::strerror(err);
    }
    ::close(other);
    expectOneQuietReport(watch);
    EXPECT_EQ(recorder.messages().size(), 1u);
    frmComm->giveBack();
}

// The editor needs a meter that reports no sensor to be opened (the "KNT Setup" key).
class CablePulledInEditor : public CablePulled {
protected:
    void SetUp() override {
        sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
        CablePulled::SetUp();
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 10000));
        recorder.clear();
    }
    void openEditor() {
        QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
        ASSERT_TRUE(frmSetup->isVisible());
    }
    bool editorButtonsEnabled() {
        return frmSetup->btnSend->isEnabled() && frmSetup->btnSaveFile->isEnabled() &&
               frmSetup->btnReadFile->isEnabled() && frmSetup->btnClose->isEnabled();
    }
    void closeEditorAndRelink() {
        QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
        EXPECT_TRUE(frmMain->isVisible());
        keepRunning(1200);  // display ticks and polls on the closed port stay harmless
        sim.setFaults([](MeterSim::Faults& f) { f.noSensor = false; });
        replugAndRelink();
    }
};

TEST_F(CablePulledInEditor, DuringASetupFetch) {
    auto getSetup = setupForm()->link.getSetup;  // built here, before its first opening
    int asked = 0;
    frmSetup->link.getSetup = [&, getSetup](int n, std::string& line) {
        ++asked;
        if (n == 5) QTimer::singleShot(0, [&] { sim.unplug(); });  // pulled while it waits
        return getSetup(n, line);
    };
    LossWatch watch;
    openEditor();
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 20000));
    EXPECT_EQ(asked, 5);  // the fetch stopped at the failure
    EXPECT_EQ(countText(recorder, "Error retrieving setup information"), 1);
    EXPECT_EQ(frmSetup->pbProgress->value(), 4);
    EXPECT_EQ(frmSetup->model->readSetupRow(4), TSetupRecord{});
    EXPECT_TRUE(editorButtonsEnabled());

    expectOneQuietReport(watch);
    EXPECT_EQ(recorder.messages().size(), 2u);
    closeEditorAndRelink();
}

TEST_F(CablePulledInEditor, DuringASetupSend) {
    openEditor();
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 20000));
    ASSERT_TRUE(recorder.messages().empty());
    auto storeSetup = frmSetup->link.storeSetup;
    int sent = 0;
    frmSetup->link.storeSetup = [&, storeSetup](int index, const std::string& text) {
        ++sent;
        if (index == 7) QTimer::singleShot(0, [&] { sim.unplug(); });
        return storeSetup(index, text);
    };
    LossWatch watch;
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 20000));
    EXPECT_EQ(sent, 8);
    EXPECT_EQ(countText(recorder, "Error sending setup information"), 1);
    EXPECT_EQ(frmSetup->pbProgress->value(), 7);
    EXPECT_TRUE(editorButtonsEnabled());

    expectOneQuietReport(watch);
    EXPECT_EQ(recorder.messages().size(), 2u);
    closeEditorAndRelink();
}

// --- the meter link alone -------------------------------------------------------------------

// COM1 on the simulator with the part of the display cycle that keeps the link alive.
struct LinkFaults : ::testing::Test {
    MessageRecorder messages;
    SimHarness sim;
    MeterChannel comm;
    MeterState& state = comm.state();

    LinkFaults() {
        sim.setReadings(12.5, 0.25);
        // The channel's own tick keeps the link alive (the interrogation while no meter is
        // linked); it runs from where the test starts it.
        comm.core().stopTicks();
    }
    bool hasReadings(double fwd, double rfl) const {
        return state.commState == commData && comm.readings().fwdReading == fwd && comm.readings().rflReading == rfl;
    }
    void link() {
        ASSERT_TRUE(comm.openPort(1));
        comm.core().startTicks();
        comm.resetLink();
        ASSERT_TRUE(waitUntil([&] { return hasReadings(12.5, 0.25); }, 10000))
            << "commState " << int(state.commState) << ", sent " << sim.received();
    }
    void pauseMeasurement() {
        comm.core().stopTicks();
        comm.dataPollTimer().stop();
        comm.setMeasurementDetectorsEnabled(false);
    }
    // The number of interrogations the link wrote since `mark`: each one after linking means
    // the link was lost in between.
    std::size_t interrogationsSince(std::size_t mark) { return countOf(sim.received().substr(mark), 'I'); }
    std::size_t mark() { return sim.received().size(); }
};

// Replies that come after the next poll, or twice: the link holds and the readings follow.
TEST_F(LinkFaults, LateOrDuplicatedRepliesKeepTheLink) {
    link();
    struct Case {
        const char* name;
        int lateMs;
        bool duplicate;
    };
    // 700 ms: after the next poll, and well inside the three polls that lose the link.
    for (const Case c : {Case{"late 700 ms", 700, false}, Case{"twice", 0, true}, Case{"late and twice", 700, true}}) {
        sim.setFaults([&](MeterSim::Faults& f) {
            f.lateMs = c.lateMs;
            f.duplicate = c.duplicate;
        });
        const std::size_t from = mark();
        const double fwd = 1.0 + c.lateMs / 100.0 + (c.duplicate ? 0.5 : 0.0);
        sim.setReadings(fwd, 0.125);
        EXPECT_TRUE(waitUntil([&] { return hasReadings(fwd, 0.125); }, 10000)) << c.name;
        keepRunning(2000);  // several poll periods
        EXPECT_TRUE(comm.readings().linked) << c.name;
        EXPECT_EQ(interrogationsSince(from), 0u) << c.name << ": the link was lost";
        EXPECT_GE(countOf(sim.received().substr(from), 'D'), 4u) << c.name;
    }
    EXPECT_TRUE(messages.messages().empty());
}

// Silence: the link is lost after three unanswered polls, nothing is shown to the user, the
// interrogation goes on, and the meter is found again when it speaks.
TEST_F(LinkFaults, SilenceLosesTheLinkQuietlyAndTheMeterIsFoundAgain) {
    link();
    sim.setFaults([](MeterSim::Faults& f) { f.silent = true; });
    ASSERT_TRUE(waitUntil([&] { return state.commState == commNoMeter && !comm.readings().linked; }));
    const std::size_t from = mark();
    keepRunning(1600);
    EXPECT_GE(interrogationsSince(from), 2u);
    EXPECT_TRUE(comm.isOpen());
    EXPECT_TRUE(messages.messages().empty());
    sim.setFaults([](MeterSim::Faults& f) { f.silent = false; });
    sim.setReadings(3, 0.5);
    EXPECT_TRUE(waitUntil([&] { return hasReadings(3, 0.5) && comm.readings().linked; }, 10000));
}

// The cable pulled just as the meter asks to be re-read ("!"): the link reads the configuration
// again with "C" every 10 s, and the third unanswered one loses it, where the last reading
// would otherwise stay on the panel and in the log as live for ever.
TEST_F(LinkFaults, SilenceWhileTheConfigurationIsReadAgainLosesTheLink) {
    link();
    const std::int64_t now = sim.nowMs();
    sim.withSim([&](MeterSim& m) {
        m.faults().silent = true;
        m.inject("D 12.5,0.25!\r\n", now);
    });
    ASSERT_TRUE(waitUntil([&] { return comm.link().pollMode() == pollConfig; }));
    const std::size_t from = mark();
    EXPECT_EQ(state.commState, commData);
    EXPECT_TRUE(waitUntil([&] { return state.commState == commNoMeter && !comm.readings().linked; }, 45000));
    const std::string sent = sim.received().substr(from);
    EXPECT_GE(countOf(sent, 'C'), 2u) << sent;  // and the "C" written with the "!"
    EXPECT_EQ(countOf(sent, 'D'), 0u) << sent;
    EXPECT_TRUE(messages.messages().empty());
    sim.setFaults([](MeterSim::Faults& f) { f.silent = false; });
    EXPECT_TRUE(waitUntil([&] { return hasReadings(12.5, 0.25) && comm.readings().linked; }, 10000));
}

// Data replies that do not convert are no readings: the last good one stays, never a 0, and
// three in a row lose the link as silence does; good replies bring it back.
TEST_F(LinkFaults, GarbledDataRepliesKeepTheLastReadingAndLoseTheLink) {
    link();
    sim.withSim([](MeterSim& m) { m.setDataBody(std::string(" 1x,2")); });
    EXPECT_TRUE(waitUntil([&] { return state.commState == commNoMeter && !comm.readings().linked; }));
    EXPECT_EQ(comm.readings().fwdReading, 12.5);
    EXPECT_EQ(comm.readings().rflReading, 0.25);
    sim.withSim([](MeterSim& m) {
        m.setDataBody(std::nullopt);
        m.setReadings(3, 0.5);
    });
    EXPECT_TRUE(waitUntil([&] { return hasReadings(3, 0.5) && comm.readings().linked; }, 10000));
}

// A re-read while the link is up whose "DynRange" and "offset" do not convert keeps the
// floors and the offset in force; a fresh link-up applies the usual rule.
TEST_F(LinkFaults, AGarbledDynRangeOrOffsetInARereadKeepsTheValuesInForce) {
    sim.withSim([](MeterSim& m) { m.setConfig("offset", "1.5"); });
    link();
    ASSERT_NEAR(state.fwdFloor, 0.1, 1e-6);
    ASSERT_EQ(state.offset, 1.5f);
    const int before = sim.withSim([](MeterSim& m) { return m.counters().configRequests; });
    const std::int64_t now = sim.nowMs();
    sim.withSim([&](MeterSim& m) {
        m.setConfig("DynRange", "junk");
        m.setConfig("offset", "x");
        m.setConfig("setupNum", "7");  // the last line: it shows the re-read has been taken
        m.setReadings(20, 0.5);
        m.inject("D 12.5,0.25!\r\n", now);
    });
    ASSERT_TRUE(waitUntil(
        [&] {
            return sim.withSim([](MeterSim& m) { return m.counters().configRequests; }) > before &&
                   state.setupNum == 7 && hasReadings(20, 0.5);
        },
        10000));
    EXPECT_NEAR(state.fwdFloor, 0.1, 1e-6);
    EXPECT_NEAR(state.rflFloor, 0.01, 1e-7);
    EXPECT_EQ(state.offset, 1.5f);

    // Linked afresh (the port chosen again): the first configuration's rule.
    ASSERT_TRUE(comm.openPort(1));
    comm.resetLink();
    EXPECT_TRUE(waitUntil([&] { return state.offset == 0.0f && state.fwdFloor == 100.0; }, 10000));
}

// The same session (link up, three readings, all 20 setups fetched, two stored) must give
// the same results however the replies are cut up on the line.
struct SessionResult {
    float fwdFullScale = 0, fwdRflRatio = 0, offset = 0;
    std::uint16_t features = 0;
    double fwdFloor = 0, rflFloor = 0;
    std::array<double, 3> fwdReadings{};
    std::array<std::string, setupCount> fetched;
    std::array<bool, 2> stored{};
    bool operator==(const SessionResult&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SessionResult& r) {
    os << "fs " << r.fwdFullScale << " ratio " << r.fwdRflRatio << " features " << r.features << " floors "
       << r.fwdFloor << "/" << r.rflFloor << " readings";
    for (double v : r.fwdReadings) os << ' ' << v;
    os << " fetched " << r.fetched[0].substr(0, 20) << ".." << r.fetched[19].substr(0, 20);
    return os;
}

class Delivery : public LinkFaults, public ::testing::WithParamInterface<const char*> {
protected:
    SessionResult runSession() {
        SessionResult r;
        sim.withSim([](MeterSim& m) {
            m.setConfig("fwdFullScale", "250");
            m.setConfig("offset", "1.5");
            m.setConfig("DynRange", "35");
        });
        link();
        r.fwdFullScale = state.fwdFullScale;
        r.fwdRflRatio = state.fwdRflRatio;
        r.offset = state.offset;
        r.features = state.features;
        r.fwdFloor = state.fwdFloor;
        r.rflFloor = state.rflFloor;
        for (std::size_t i = 0; i < r.fwdReadings.size(); ++i) {
            const double fwd = 10.0 * static_cast<double>(i + 1) + 0.125;
            sim.setReadings(fwd, 0.5);
            EXPECT_TRUE(waitUntil([&] { return hasReadings(fwd, 0.5); }, 10000));
            r.fwdReadings[i] = comm.readings().fwdReading;
        }
        pauseMeasurement();
        for (int n = 1; n <= setupCount; ++n)
            EXPECT_TRUE(comm.getSetup(n, r.fetched[static_cast<std::size_t>(n - 1)])) << n;
        r.stored[0] = comm.storeSetup(3, "3,\"Stored 3\",N,1,2,3,4,\"a\",\"b\",\"c\",50,\"\",\"\"");
        r.stored[1] = comm.storeSetup(17, "17,\"Stored 17\",Y,0.5,0,0,0,\"\",\"\",\"\",10,\"\",\"pw\"");
        return r;
    }
};

SessionResult expectedSession() {
    SessionResult r;
    r.fwdFullScale = 250;
    r.fwdRflRatio = 10;
    r.offset = 1.5f;
    r.features = 195;
    r.fwdFloor = 250.0 * std::pow(10.0, -3.5);
    r.rflFloor = 25.0 * std::pow(10.0, -3.5);
    r.fwdReadings = {10.125, 20.125, 30.125};
    for (int n = 1; n <= setupCount; ++n)
        r.fetched[static_cast<std::size_t>(n - 1)] = std::to_string(n) + "," + MeterSim::defaultSetupLine(n);
    r.stored = {true, true};
    return r;
}

TEST_P(Delivery, GivesTheSameResultsAsWholeReplies) {
    const std::string how = GetParam();
    sim.setFaults([&](MeterSim::Faults& f) {
        if (how == "byte at a time") {
            f.splitBytes = true;
            f.splitGapMs = 1;
        } else if (how == "noise between replies") {
            f.noiseBytes = 9;
        }
    });
    const SessionResult r = runSession();
    const SessionResult want = expectedSession();
    EXPECT_EQ(r, want);
    EXPECT_EQ(sim.setupLine(3), "\"Stored 3\",N,1,2,3,4,\"a\",\"b\",\"c\",50,\"\",\"\"");
    EXPECT_EQ(sim.setupLine(17), "\"Stored 17\",Y,0.5,0,0,0,\"\",\"\",\"\",10,\"\",\"pw\"");
}

INSTANTIATE_TEST_SUITE_P(Faults, Delivery, ::testing::Values("whole", "byte at a time", "noise between replies"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Several replies in one read are handled one after the other, in order.
TEST_F(LinkFaults, SeveralRepliesInOneReadAreAllHandledInOrder) {
    link();
    pauseMeasurement();
    comm.setMeasurementDetectorsEnabled(true);
    sim.inject("Cfwdfullscale=40\r\nCDynRange=20\r\nD 7.5,0.75\r\nERRsensor\r\nD 8.5,0.5\r\nCoffset=2\r\n");
    EXPECT_TRUE(waitUntil([&] { return state.offset == 2.0f; }));
    EXPECT_EQ(state.fwdFullScale, 40.0f);
    EXPECT_NEAR(state.fwdFloor, 0.4, 1e-6);
    EXPECT_EQ(comm.readings().fwdReading, 8.5);
    EXPECT_EQ(comm.readings().rflReading, 0.5);
    EXPECT_EQ(state.commState, commConfigured);  // the last line was a configuration line
    sim.inject("ERRsensor\r\n");
    EXPECT_TRUE(waitUntil([&] { return state.commState == commNoSensor; }));
}

// Bad bytes on the line: the link drops what does not frame, re-synchronises on the next
// good reply and ends up with true readings; memory does not grow with what it dropped.
TEST_F(LinkFaults, BadBytesAreDroppedAndTheLinkResynchronises) {
    sim.setFaults([](MeterSim::Faults& f) {
        f.noiseBytes = 25;
        f.noiseAnyByte = true;
    });
    sim.withSim([](MeterSim& m) { m.seedNoise(99); });
    link();  // noise of any byte before every reply, from the first one on
    sim.setFaults([](MeterSim::Faults& f) { f.noiseBytes = 0; });

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string megabyte(1 << 20, 'x');
    std::mt19937 rng(7);
    for (char& c : megabyte) {
        c = static_cast<char>(rng() % 256);
        if (c == '\n') c = 'n';
    }
    const Case cases[] = {
        {"truncated packet", "D 99,9"},
        {"CR without LF", "D 98,8\r"},
        {"NUL and 0xFF", std::string("\0\xFF\0D\0 97,7\xFF\r\n\xFF\xFF\0", 16)},
        {"a megabyte without an end string", "D" + megabyte},
        {"a megabyte without a start string", std::string(1 << 20, '\xFF')},
    };
    const long rssBefore = e2e::residentKb();
    double fwd = 1.0;
    for (const Case& c : cases) {
        sim.inject(c.bytes);
        fwd += 1.0;
        sim.setReadings(fwd, 0.5);
        EXPECT_TRUE(waitUntil([&] { return hasReadings(fwd, 0.5) && comm.readings().linked; }, 15000)) << c.name;
        EXPECT_TRUE(comm.isOpen()) << c.name;
    }
    // Two megabytes went through; a buffer that kept them would show as growth.
    const long grownKb = e2e::residentKb() - rssBefore;
    if (e2e::residentMemoryMeaningful) {
        EXPECT_LT(grownKb, 8 * 1024) << "KiB of resident memory grown";
    }
    EXPECT_TRUE(messages.messages().empty());
}

// Bytes that waited in the device before the port was opened are not taken for replies.
TEST_F(LinkFaults, StaleBytesInTheDeviceAreDiscardedOnOpen) {
    // Another program has the device open and does not read: what the meter says piles up
    // in the device's input queue, including what looks like a whole session.
    const int holder = ::open(sim.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const std::string stale = "4689 stale\r\nCfwdFullScale=5\r\nCDynRange=10\r\nD 77,7\r\nSGET,1,\"stale\"\r";
    ASSERT_TRUE(waitUntil([&] { return sim.clientConnected(); }));
    sim.inject(stale);
    ASSERT_TRUE(waitUntil([&] {
        int queued = 0;
        return ::ioctl(holder, FIONREAD, &queued) == 0 && queued >= static_cast<int>(stale.size());
    }));

    ASSERT_TRUE(comm.openPort(1));
    ::close(holder);
    // Nothing was asked yet: a handler running now would have found the stale bytes.
    keepRunning(300);
    EXPECT_EQ(state.fwdFullScale, 0.0f);
    EXPECT_EQ(state.commState, commNoMeter);
    EXPECT_FALSE(comm.link().meterFound());

    comm.core().startTicks();
    comm.resetLink();
    ASSERT_TRUE(waitUntil([&] { return hasReadings(12.5, 0.25); }, 10000));
    EXPECT_EQ(state.fwdFullScale, 100.0f);
    pauseMeasurement();
    std::string line;
    ASSERT_TRUE(comm.getSetup(1, line));
    EXPECT_EQ(line, "1," + MeterSim::defaultSetupLine(1));
}

// --- setup replies that are not the answer -------------------------------------------------

// A fetch answered with another setup's line must not land in the row asked for: sent back
// later under this row's number it would overwrite that setup in the meter.
TEST_F(LinkFaults, AFetchAnsweredForAnotherSetupNumberIsNotTakenForIt) {
    link();
    pauseMeasurement();
    sim.setFaults([](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::silent; });
    const std::string five = "5," + MeterSim::defaultSetupLine(5);
    const std::string three = "3," + MeterSim::defaultSetupLine(3);
    QTimer::singleShot(50, [&] { sim.inject("SGET," + five + "\r"); });
    QTimer::singleShot(300, [&] { sim.inject("SGET," + three + "\r"); });
    std::string line = "unchanged";
    EXPECT_TRUE(comm.getSetup(3, line));
    EXPECT_EQ(line, three);

    // Only ever the wrong setup: the wait runs out as with no answer.
    QTimer::singleShot(50, [&] { sim.inject("SGET," + five + "\r"); });
    line = "unchanged";
    EXPECT_FALSE(comm.getSetup(4, line));
    EXPECT_EQ(line, "unchanged");
}

// Paced at 9600 baud, a duplicated reply arrives while the next command already waits.
class PacedDuplicates : public ::testing::Test {
protected:
    void TearDown() override { destroyForms(); }
    MessageRecorder recorder;
    SimHarness sim{SimHarness::Options{true, 1}};
};

TEST_F(PacedDuplicates, EveryRowGetsItsOwnSetupAndEveryStoreItsOwnAcknowledgement) {
    for (int n = 1; n <= setupCount; ++n)
        sim.setSetupLine(
            n, "\"Meter " + std::to_string(n) + "\",N," + std::to_string(n) + ",0,0,0,\"\",\"\",\"\",10,\"\",\"\"");
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
    createForms();
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isEnabled(); }, 10000));
    sim.setFaults([](MeterSim::Faults& f) { f.duplicate = true; });
    recorder.clear();

    QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 60000));
    EXPECT_TRUE(recorder.messages().empty());
    for (int r = 0; r < setupCount; ++r)
        EXPECT_EQ(frmSetup->model->readSetupRow(r).name, "Meter " + std::to_string(r + 1)) << "row " << r;

    // "SOK" twice: every store still reaches the meter and the send completes. (An
    // acknowledgement carries no setup number, so a late second "SOK" cannot be told from
    // the answer to the next store; the meter's line per setup is checked instead.)
    for (int r = 0; r < setupCount; ++r)
        ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(r, SetupGridModel::colCableLoss),
                                             QString::number((r + 1) * 0.25)));
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 60000));
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(frmSetup->pbProgress->value(), 20);
    ASSERT_TRUE(waitUntil([&] { return sim.withSim([](MeterSim& m) { return m.counters().stores; }) == setupCount; }));
    for (int n = 1; n <= setupCount; ++n)
        EXPECT_EQ(sim.setupLine(n), "\"Meter " + std::to_string(n) + "\",N," + QString::number(n * 0.25).toStdString() +
                                        ",0,0,0,\"\",\"\",\"\",10,\"\",\"\"")
            << n;
}

}  // namespace
}  // namespace vrx
