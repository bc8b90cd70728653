// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Soak on a fake clock: the simulated meter and a whole channel (link, display cycle and its
// reply-phased tick) on a virtual wire, with the data log on its samples as in the program,
// without Qt or a device,
// driven millisecond by millisecond through an hour of simulated time (VRX_SOAK_SIM_MINUTES)
// with a random fault every simulated minute. Proves that every data tick that was due a
// record has exactly one in the log, that the log holds only whole records, and that memory
// stays flat. Run by scripts/soak.sh, not by the default test run.

#include "MeterSim.h"
#include "base/MeterState.h"
#include "logging/LogControl.h"

#include "../logging/LogTestFiles.h"
#include "../support/SampleWatch.h"
#include "FaultSupport.h"
#include "support/VirtualChannel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

namespace vrx {
namespace {

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(SoakFakeClock, AnHourThroughLinkDisplayAndLog) {
    const int minutes = envInt("VRX_SOAK_SIM_MINUTES", 60);
    // Named after the process: soaks of other builds may run at the same time.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vrx-soak-fake-clock-" + std::to_string(::getpid()) + ".log"))
            .string();
    std::filesystem::remove(path);

    testing::VirtualChannel wire;
    MeterSim& sim = wire.sim;
    sim.seedNoise(2026);
    RegionalSettings regional;

    LogControl log(regional);
    log.logFileName = path;
    log.setFrequency(7, 0);  // 60 records a minute: one every second data tick

    long dataTicks = 0, due = 0, mismatches = 0;
    test::SampleWatch logTick(wire.core.samples(), [&](const MeterSample& sample) {
        if (sample.commState != commData) return;
        // 60 a minute from the first data tick on: every even-numbered data tick is due.
        const bool isDue = dataTicks % 2 == 0;
        const auto before = std::filesystem::file_size(path);
        log.onSample(sample);
        log.drainLog();  // the writer's thread has put the record on the medium
        ++dataTicks;
        if (isDue) {
            ++due;
            const auto after = std::filesystem::file_size(path);
            if (after <= before) ++mismatches;
        }
    });

    log.Active1Click();
    ASSERT_TRUE(log.logActive);

    std::mt19937 rng(4689);
    const auto faultFor = [&](int kind) {
        MeterSim::Faults f;
        switch (kind) {
            case 0: f.silent = true; break;
            case 1:
                f.noiseBytes = 40;
                f.noiseAnyByte = true;
                break;
            case 2:
                f.splitBytes = true;
                f.splitGapMs = 3;
                break;
            case 3: f.lateMs = 700; break;
            case 4: f.duplicate = true; break;
            case 5: f.noSensor = true; break;
            case 6: f.bangInData = true; break;
            default: break;  // a clean minute
        }
        return f;
    };

    long rssAtFiveMinutes = 0;
    std::string faultLog;
    // A fault for the first 10 s of every simulated minute.
    for (int minute = 0; minute < minutes; ++minute) {
        const int kind = static_cast<int>(rng() % 9);
        sim.faults() = faultFor(kind);
        faultLog += std::to_string(kind);
        wire.runFor(10'000);
        sim.faults() = MeterSim::Faults{};
        wire.runFor(50'000);
        if (minute == 4) rssAtFiveMinutes = e2e::residentKb();
    }
    log.FormCloseQuery();
    const long rssAtEnd = e2e::residentKb();

    std::string tail;
    const auto lines = e2e::crlfLines(test::readWhole(path), &tail);
    std::printf("fake clock: %d simulated minutes, faults %s\n", minutes, faultLog.c_str());
    std::printf("fake clock: %ld data ticks, %ld records due, %zu records in the log, %ld missed\n", dataTicks, due,
                lines.empty() ? std::size_t{0} : lines.size() - 1, mismatches);
    std::printf("fake clock: resident %ld KiB at 5 min, %ld KiB at the end\n", rssAtFiveMinutes, rssAtEnd);

    EXPECT_GT(dataTicks, static_cast<long>(minutes) * 60);  // the link was up most of the time
    EXPECT_EQ(mismatches, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(static_cast<long>(lines.size()) - 1, due);
    EXPECT_EQ(tail, "");
    for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(e2e::fieldCount(lines[i]), 10u) << lines[i];
    if (e2e::residentMemoryMeaningful && rssAtFiveMinutes > 0) {
        EXPECT_LT(rssAtEnd - rssAtFiveMinutes, 2048) << "KiB grown after the first five minutes";
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vrx
