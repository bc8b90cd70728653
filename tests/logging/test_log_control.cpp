// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/LogControl.h"

#include "base/Messages.h"
#include "display/Samples.h"

#include "LogTestFiles.h"
#include "support/FileSyncSeam.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vrx::LogControl;
using vrx::LogFrequencyChoice;
using vrx::test::headerLine;
using vrx::test::readWhole;

struct Message {
    std::string text;
    std::string caption;
};

// Logging control over a real file in a scratch folder, fed the samples of data ticks; a tick
// that wrote a record (the file grew) or failed to (its message came) is noted. A message
// recorder can act while its box would be open.
class LogControlTest : public testing::Test {
protected:
    LogControlTest() : control(regional) {
        when.local.year = 2003;
        when.local.month = 11;
        when.local.day = 5;
        when.local.hour = 14;
        cfg.features = 3;
        cfg.fwdFullScale = 100.0f;
        cfg.rflFullScale = 10.0f;
        cfg.setDynRange(50);
        cfg.commState = vrx::commData;
        readings.fwdReading = 25;
        readings.rflReading = 1;
        control.logFileName = dir.file("vrx.log");
        control.onIndicatorChanged = [this](bool on) { indicator.push_back(on); };
        previousSink = vrx::setMessageSink([this](const std::string& text, const std::string& caption) {
            messages.push_back({text, caption});
            if (whileMessageOpen) whileMessageOpen();
        });
    }
    ~LogControlTest() override { vrx::setMessageSink(previousSink); }

    void ticks(int n, std::uint8_t commState = vrx::commData) {
        for (int i = 0; i < n; ++i) {
            const int mine = ++tick;
            const std::size_t before = fileSize();
            const std::size_t messagesBefore = messages.size();
            cfg.commState = commState;
            // Ticks are half a second apart; the time of day the records show stays put.
            when.utcMs += 500;
            control.onSample(vrx::makeSample(when, cfg, readings));
            // The record is on the medium, or its failure reported, before the tick counts.
            control.drainLog();
            if (fileSize() > before || messages.size() > messagesBefore) recordTicks.push_back(mine);
        }
    }
    std::size_t fileSize() const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(control.logFileName, ec);
        return ec ? 0 : static_cast<std::size_t>(size);
    }
    static LogControl::FrequencyDialog answer(std::optional<LogFrequencyChoice> choice,
                                              std::vector<std::pair<int, int>>* shown = nullptr) {
        return [choice, shown](int times, int perHour) {
            if (shown) shown->emplace_back(times, perHour);
            return choice;
        };
    }

    vrx::test::ScratchFolder dir;
    vrx::MeterState cfg;
    vrx::RegionalSettings regional;
    vrx::LinkReadings readings;
    vrx::SampleTime when;
    int tick = 0;
    std::vector<int> recordTicks;
    std::vector<bool> indicator;
    std::vector<Message> messages;
    std::function<void()> whileMessageOpen;
    vrx::MessageSink previousSink;
    LogControl control;
};

TEST_F(LogControlTest, StartsOffWithOneRecordAMinute) {
    EXPECT_FALSE(control.logActive);
    EXPECT_FALSE(control.activeChecked());
    EXPECT_EQ(control.logInterval, 120);
    EXPECT_EQ(control.logFileName.substr(control.logFileName.size() - 7), "vrx.log");
    EXPECT_EQ(LogControl(regional).logFileName, "vrx.log");
    ticks(500);
    EXPECT_TRUE(recordTicks.empty());
}

struct RateCase {
    const char* name;
    int timesIndex;
    int perHour;
    int ticks;
    std::vector<int> recordTicks;
};

class LogRates : public LogControlTest, public testing::WithParamInterface<RateCase> {};

TEST_P(LogRates, FirstRecordOnTheNextDataTickThenEveryInterval) {
    const RateCase& c = GetParam();
    if (c.timesIndex >= 0) control.Frequency1Click(answer(LogFrequencyChoice{c.timesIndex, c.perHour}));
    control.Active1Click();
    ASSERT_TRUE(control.logActive);
    ticks(c.ticks);
    EXPECT_EQ(recordTicks, c.recordTicks);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, LogRates,
    testing::Values(RateCase{"Defaults", -1, 0, 241, {1, 121, 241}}, RateCase{"SixtyPerMinute", 7, 0, 8, {1, 3, 5, 7}},
                    RateCase{"TwelvePerMinute", 5, 0, 21, {1, 11, 21}}, RateCase{"OnePerHour", 0, 1, 7201, {1, 7201}},
                    RateCase{"SixtyPerHour", 7, 1, 241, {1, 121, 241}}, RateCase{"ThirtyPerHour", 6, 1, 240, {1}}),
    [](const testing::TestParamInfo<RateCase>& p) { return std::string(p.param.name); });

TEST_F(LogControlTest, EveryRowOfTheIntervalTableIsAWholeFractionOfAMinuteAndAnHour) {
    const int perList[] = {1, 2, 3, 4, 6, 12, 30, 60};
    for (int row = 0; row < vrx::logTimesCount; ++row) {
        control.setFrequency(row, 0);
        EXPECT_EQ(control.logInterval, 120 / perList[row]);
        control.setFrequency(row, 1);
        EXPECT_EQ(control.logInterval, 7200 / perList[row]);
    }
}

TEST_F(LogControlTest, SwitchingOnWritesHeaderAndRecordsWithTheReadingsOfTheirTick) {
    control.Active1Click();
    EXPECT_TRUE(control.activeChecked());
    EXPECT_EQ(indicator, (std::vector<bool>{true}));
    ticks(1);
    readings.fwdReading = 50;
    ticks(120);
    const std::string text = readWhole(control.logFileName);
    EXPECT_EQ(text, headerLine +
                        "11/5/2003,2:00:00 PM,25.000000,43.979000,1.000000,30.000000,96.0,0.200,1.500,-13.98\r\n" +
                        "11/5/2003,2:00:00 PM,50.000000,46.990000,1.000000,30.000000,98.0,0.140,1.330,-16.99\r\n");
}

TEST_F(LogControlTest, SamplesOutsideTheDataStateNeitherCountNorWrite) {
    control.setFrequency(7, 0);  // every second data tick
    control.Active1Click();
    ticks(1);
    const std::uint8_t otherStates[] = {vrx::commNoMeter, vrx::commConfigured, vrx::commNoSensor, 0};
    for (std::uint8_t state : otherStates) ticks(2, state);
    ticks(2);
    EXPECT_EQ(recordTicks, (std::vector<int>{1, 11}));
}

TEST_F(LogControlTest, SwitchingOffAndOnAgainReArmsWithoutASecondHeader) {
    control.Active1Click();
    ticks(10);
    control.Active1Click();
    EXPECT_FALSE(control.logActive);
    EXPECT_FALSE(control.activeChecked());
    EXPECT_FALSE(control.logFileOpen());
    EXPECT_EQ(control.logTickCount, 0);
    ticks(200);  // off: nothing counted
    control.Active1Click();
    ticks(1);
    EXPECT_EQ(recordTicks, (std::vector<int>{1, 211}));
    EXPECT_EQ(indicator, (std::vector<bool>{true, false, true}));
    const std::string text = readWhole(control.logFileName);
    EXPECT_EQ(text.find(headerLine), 0u);
    EXPECT_EQ(text.find(headerLine, 1), std::string::npos);
}

TEST_F(LogControlTest, ChangingTheRateWhileOnWritesAtTheNextTickThenFollowsTheNewPeriod) {
    control.Active1Click();
    ticks(5);
    control.Frequency1Click(answer(LogFrequencyChoice{7, 0}));
    ticks(5);
    EXPECT_EQ(recordTicks, (std::vector<int>{1, 6, 8, 10}));
}

TEST_F(LogControlTest, CancelledFrequencyChangesNothingAndTheNextDialogShowsTheRateInForce) {
    std::vector<std::pair<int, int>> shown;
    control.Frequency1Click(answer(LogFrequencyChoice{4, 1}, &shown));
    control.Active1Click();
    ticks(3);
    const int count = control.logTickCount;
    control.Frequency1Click(answer(std::nullopt, &shown));
    control.Frequency1Click(answer(std::nullopt, &shown));
    EXPECT_EQ(control.logTickCount, count);
    EXPECT_EQ(control.logInterval, 1200);
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {4, 1}}));
}

TEST_F(LogControlTest, ListRowsWithoutASelectionKeepTheRateInForce) {
    control.setFrequency(5, 1);
    control.setFrequency(-1, -1);
    EXPECT_EQ(control.logTimesIndex, 5);
    EXPECT_EQ(control.logPerHour, 1);
    EXPECT_EQ(control.logInterval, 600);
    control.setFrequency(8, 0);
    EXPECT_EQ(control.logTimesIndex, 5);
    EXPECT_EQ(control.logInterval, 10);
}

TEST_F(LogControlTest, NewFileIsUsedFromTheNextSwitchOn) {
    const std::string first = control.logFileName;
    const std::string second = dir.file("second.log");
    control.Active1Click();
    ticks(1);
    control.LogFile1Click([&] { return std::optional<std::string>(second); });
    EXPECT_EQ(control.logFileName, second);
    ticks(120);
    EXPECT_FALSE(std::filesystem::exists(second));
    control.Active1Click();
    control.Active1Click();
    ticks(1);
    EXPECT_EQ(readWhole(second).substr(0, headerLine.size()), headerLine);
    // A cancelled or empty answer keeps the name.
    control.LogFile1Click([] { return std::optional<std::string>(); });
    control.LogFile1Click([] { return std::optional<std::string>(""); });
    EXPECT_EQ(control.logFileName, second);
    control.Active1Click();
    std::size_t lines = 0;
    for (char ch : readWhole(first)) lines += ch == '\n';
    EXPECT_EQ(lines, 3u);  // header and two records
}

TEST_F(LogControlTest, FailedWriteEndsLoggingWithOneMessageEvenWhileTicksGoOn) {
    control.logFileName = "/dev/full";
    control.Active1Click();
    ASSERT_TRUE(control.logActive);
    bool closedBeforeMessage = false;
    whileMessageOpen = [&] {
        closedBeforeMessage = !control.logFileOpen() && !control.activeChecked();
        ticks(300);  // the display keeps ticking while the box is open
    };
    ticks(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error during logging.  Log file deactivated.");
    EXPECT_EQ(messages[0].caption, "Logging Error!");
    EXPECT_TRUE(closedBeforeMessage);
    EXPECT_EQ(recordTicks, (std::vector<int>{1}));
    EXPECT_FALSE(control.logActive);
    EXPECT_FALSE(control.activeChecked());
    EXPECT_EQ(indicator, (std::vector<bool>{true, false}));

    // Switching on again opens the file again.
    whileMessageOpen = nullptr;
    control.Active1Click();
    EXPECT_TRUE(control.logActive);
    EXPECT_EQ(messages.size(), 1u);
}

// A record written but not put on the medium (the sync fails: the stick was pulled, the
// network folder went away) is a failed record like one that could not be written.
TEST_F(LogControlTest, RecordThatCannotBeSyncedEndsLoggingWithTheMessage) {
    vrx::test::FileSyncSeam seam;
    control.setFrequency(7, 0);
    control.Active1Click();
    ticks(3);
    ASSERT_EQ(seam.count(), 3);  // the header and the records of ticks 1 and 3
    seam.failFrom(4);
    ticks(10);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error during logging.  Log file deactivated.");
    EXPECT_EQ(recordTicks, (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(control.logActive);
    EXPECT_FALSE(control.activeChecked());
    EXPECT_EQ(seam.count(), 4);
}

TEST_F(LogControlTest, NewFileWhoseHeaderCannotBeSyncedIsReportedAsNotOpenedAndRemoved) {
    vrx::test::FileSyncSeam seam;
    seam.failFrom(1, ENOSPC);
    control.Active1Click();
    control.drainLog();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The log file \"" + control.logFileName +
                                    "\" cannot be opened: No space left on device.  Logging is not active.");
    EXPECT_FALSE(control.logActive);
    EXPECT_EQ(indicator, (std::vector<bool>{true, false}));
    EXPECT_FALSE(std::filesystem::exists(control.logFileName));
}

TEST_F(LogControlTest, FileThatCannotBeOpenedIsReportedByNameAndLoggingStaysOff) {
    control.logFileName = dir.file("gone/vrx.log");
    control.Active1Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find(control.logFileName), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("No such file or directory"), std::string::npos) << messages[0].text;
    EXPECT_EQ(messages[0].caption, "Logging Error!");
    EXPECT_FALSE(control.logActive);
    EXPECT_FALSE(control.activeChecked());
    EXPECT_TRUE(indicator.empty());
    ticks(5);
    EXPECT_TRUE(recordTicks.empty());
    // The next click tries again rather than switching off.
    control.Active1Click();
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(LogControlTest, CloseQueryClosesTheFileAfterTheLastCompleteRecord) {
    control.FormCloseQuery();  // off: nothing to do
    control.Active1Click();
    ticks(1);
    control.FormCloseQuery();
    EXPECT_FALSE(control.logFileOpen());
    EXPECT_FALSE(control.logActive);
    const std::string text = readWhole(control.logFileName);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
