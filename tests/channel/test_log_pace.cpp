// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The log's pace on a whole channel and a fake clock: while replies come late by a changing
// amount or garbled, the tick moves to follow them, and two ticks can then be as little as
// 250 ms apart. However the ticks fall, each record is in a later second than the one before.

#include "logging/LogControl.h"
#include "support/VirtualChannel.h"

#include "../logging/LogTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vrx {
namespace {

using testing::VirtualChannel;

// The whole seconds of the day of each record, as its time field shows them ("HH:mm:ss" after the date).
std::vector<int> recordSeconds(const std::string& log) {
    std::vector<int> out;
    for (const std::string& line : test::crlfLines(log)) {
        const std::size_t sep = line.find(',');
        if (sep == std::string::npos || line.size() < sep + 9 || line[sep + 3] != ':') continue;
        const std::string t = line.substr(sep + 1, 8);
        out.push_back(std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2)));
    }
    return out;
}

TEST(LogPace, EachRecordFallsInALaterSecondWhileTheTickFollowsShiftingReplies) {
    // Rows of the frequency list: 60, 30 and 20 a minute, 60 an hour.
    const std::pair<int, int> rates[] = {{7, 0}, {6, 0}, {5, 0}, {7, 1}};
    for (const auto& [row, perHour] : rates) {
        SCOPED_TRACE("row " + std::to_string(row) + (perHour ? " per hour" : " per minute"));
        test::ScratchFolder dir;
        VirtualChannel meter;
        // Mid-morning, so that the records' times of day do not wrap.
        meter.clock.set(10 * 3600 * 1000);
        RegionalSettings regional;
        regional.longTimeFormat = "HH:mm:ss";
        LogControl control(regional);
        control.logFileName = dir.file("vrx.log");
        control.setFrequency(row, perHour);
        meter.core.samples().subscribe(control);
        ASSERT_TRUE(meter.runUntil([&] { return meter.state().commState == commData; }, 20000));
        control.Active1Click();
        ASSERT_TRUE(control.logActive);

        // Every few seconds the replies come later or sooner, now and then garbled by noise.
        std::mt19937 rng(25);
        const int minutes = perHour ? 180 : 20;
        for (std::int64_t spell = 0; spell < minutes * 60 / 3; ++spell) {
            MeterSim::Faults faults;
            faults.lateMs = static_cast<int>(rng() % 450);
            if (rng() % 4 == 0) {
                faults.noiseBytes = 1 + static_cast<int>(rng() % 6);
                faults.noiseAnyByte = true;
            }
            meter.sim.faults() = faults;
            meter.runFor(3000);
            // The fake clock makes hours of records in milliseconds; the writer's queue holds
            // what a slow medium falls behind by in real time, so it gets to write each spell's.
            control.drainLog();
        }
        control.FormCloseQuery();
        meter.core.samples().unsubscribe(control);

        const std::string logText = test::readWhole(control.logFileName);
        const std::vector<int> seconds = recordSeconds(logText);
        const std::size_t expected = static_cast<std::size_t>(minutes * (perHour ? 1 : 120 / control.logInterval));
        ASSERT_GE(seconds.size(), expected * 9 / 10);
        int repeats = 0;
        for (std::size_t i = 1; i < seconds.size(); ++i)
            if (seconds[i] <= seconds[i - 1]) {
                if (++repeats <= 3) ADD_FAILURE() << "record " << i << " at second " << seconds[i];
            }
        EXPECT_EQ(repeats, 0);
    }
}

}  // namespace
}  // namespace vrx
