// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Logging end to end: the program's windows as main() builds them, linked to the simulated
// meter over the real QSerialPort, writing records from its own display cycle.

#include "SimHarness.h"

#include <QAction>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../logging/LogTestFiles.h"
#include "../support/SampleWatch.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

class LoggingE2E : public ::testing::Test {
protected:
    void TearDown() override { destroyForms(); }
    MessageRecorder recorder;
    test::ScratchFolder dir;
};

TEST_F(LoggingE2E, SixtyPerMinuteWritesTheMetersReadingsOnEverySecondDataTick) {
    SimHarness sim;
    sim.setReadings(25, 1);
    createForms();
    // US English regional settings, so the record can be compared as a whole.
    frmMain->regional = RegionalSettings{};
    const std::string path = dir.file("vrx.log");

    // Count the display cycle's data ticks, and note the tick of each record: watching after
    // the log, a tick that wrote one sees the file grown.
    int dataTicks = 0;
    std::vector<int> recordTicks;
    std::uintmax_t logSize = 0;
    const auto sizeNow = [&] {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        return ec ? std::uintmax_t{0} : size;
    };
    test::SampleWatch watch(frmMain->displayCycle.samples, [&](const MeterSample& s) {
        if (s.commState != commData) return;
        ++dataTicks;
        frmMain->logControl.drainLog();  // the writer thread has written this tick's record
        if (sizeNow() > logSize) recordTicks.push_back(dataTicks);
        logSize = sizeNow();
    });
    auto clock = frmMain->displayCycle.clock;
    ASSERT_TRUE(clock);
    frmMain->displayCycle.clock = [clock] {
        SampleTime t = clock();
        t.local.year = 2003;
        t.local.month = 11;
        t.local.day = 5;
        t.local.hour = 14;
        t.local.minute = 7;
        t.local.second = 41;
        return t;
    };

    frmMain->chooseLogFile = [&] { return std::optional<std::string>(path); };
    frmMain->LogFile1->trigger();
    frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
    frmMain->Frequency1->trigger();

    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
    const int ticksBeforeOn = dataTicks;
    frmMain->Active1->trigger();
    frmMain->logControl.drainLog();
    logSize = sizeNow();  // the header
    ASSERT_TRUE(frmMain->Active1->isChecked());
    ASSERT_TRUE(waitUntil([&] { return test::crlfLines(test::readWhole(path)).size() >= 5; }, 15000));
    frmMain->Active1->trigger();
    EXPECT_FALSE(frmMain->logControl.logFileOpen());

    const std::vector<std::string> lines = test::crlfLines(test::readWhole(path));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Date, Time, Fwd W, Fwd dBm, Rfl W, Rfl dBm, Match %, rho, VSWR, RL");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "11/5/2003,2:07:41 PM,25.000000,43.979000,1.000000,30.000000,96.0,0.200,1.500,-13.98");
    ASSERT_EQ(recordTicks.size(), lines.size() - 1);
    EXPECT_EQ(recordTicks[0], ticksBeforeOn + 1);  // the first data tick after switching on
    for (std::size_t i = 1; i < recordTicks.size(); ++i)
        EXPECT_EQ(recordTicks[i] - recordTicks[i - 1], 2) << "record " << i;
    EXPECT_TRUE(recorder.messages().size() <= 1u);  // the port prompt at most
}

}  // namespace
}  // namespace vrx
