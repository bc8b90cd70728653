// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// What the alarm entries accept and refuse, and the event file's text.

#include "alarms/ActionStartBudget.h"
#include "alarms/AlarmEventText.h"
#include "alarms/AlarmRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace vrx {
namespace {

// Checks the way from typed alarm entries to accepted limits, and the texts made from alarm
// events. The table below feeds numbers straight to checkAlarmLimit; the entry tests go through
// parseAlarmLimit, which reads the text first and then applies the same kind of range check. After
// them come the number format, the event file's lines, the summaries and the bound on action
// starts. The tests share no state and can run in any order. Most texts are compared in full, so a
// change of wording has to be made here too.
struct CheckCase {
    const char* name;
    AlarmKind kind;
    double limit, hysteresis, delay;
    const char* refusal;  // a part of the reason, or nullptr when accepted
};

// Many rows stand on either side of an edge: a delay of 60 s passes and 60.5 does not, and the
// same holds for 86400 and 86400.5 s. The hysteresis is tested through the value at which the
// alarm would clear. A return loss limit of 30 dB with 5 gives 35 and passes, with 5.5 it gives
// 35.5 and fails; a VSWR limit of 1.5 with 0.5 gives exactly 1.0 and fails.
const CheckCase checks[] = {
    {"VswrAboveOne", AlarmKind::vswrAbove, 1.5, 0.4, 0, nullptr},
    {"VswrOfOne", AlarmKind::vswrAbove, 1.0, 0.0, 0, "greater than 1"},
    {"VswrNegative", AlarmKind::vswrAbove, -2.0, 0.0, 0, "greater than 1"},
    {"VswrHysteresisToTheFloor", AlarmKind::vswrAbove, 1.5, 0.5, 0, "less than 0.5"},
    {"NegativeHysteresis", AlarmKind::forwardAbove, 10, -1, 0, "cannot be negative"},
    {"DelayOfSixty", AlarmKind::forwardAbove, 10, 1, 60, nullptr},
    {"DelayOverSixty", AlarmKind::forwardAbove, 10, 1, 60.5, "from 0 to 60 s"},
    {"NegativeDelay", AlarmKind::reflectedAbove, 10, 1, -1, "from 0 to 60 s"},
    {"PowerHysteresisAsLargeAsTheLimit", AlarmKind::reflectedAbove, 10, 10, 0, "less than the limit (10 W)"},
    {"PowerLimitZero", AlarmKind::forwardAbove, 0, 0, 0, "greater than 0 W"},
    {"ForwardBelowAnyHysteresis", AlarmKind::forwardBelow, 1, 50, 0, nullptr},
    {"ReturnLossNegative", AlarmKind::returnLossBelow, -14, 1, 0, "positive number of dB"},
    {"ReturnLossToTheTop", AlarmKind::returnLossBelow, 30, 5, 0, nullptr},
    {"ReturnLossPastTheTop", AlarmKind::returnLossBelow, 30, 5.5, 0, "must not exceed 35 dB"},
    {"TimeZero", AlarmKind::noVrx, 0, 0, 0, nullptr},
    {"TimeNegative", AlarmKind::noSensor, -1, 0, 0, "from 0 to 86400 s"},
    {"TimeOfADay", AlarmKind::noVrx, 86400, 0, 0, nullptr},
    {"TimeOverADay", AlarmKind::noVrx, 86400.5, 0, 0, "from 0 to 86400 s"},
    {"TimeOfAYear", AlarmKind::noSensor, 31536000, 0, 0, "from 0 to 86400 s"},
    {"TimeIgnoresHysteresisAndDelay", AlarmKind::noSensor, 10, -5, 100, nullptr},
    {"NotANumber", AlarmKind::forwardAbove, std::numeric_limits<double>::quiet_NaN(), 0, 0, "must be a number"},
};

class AlarmLimitChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(AlarmLimitChecks, AcceptOrGiveTheReason) {
    const CheckCase& c = GetParam();
    AlarmLimit a;
    a.limit = c.limit;
    a.hysteresis = c.hysteresis;
    a.delaySeconds = c.delay;
    // Switched off or on, the same answer.
    for (bool enabled : {false, true}) {
        a.enabled = enabled;
        const std::optional<std::string> why = checkAlarmLimit(c.kind, a);
        if (!c.refusal) {
            // The message reads the optional only when the expectation fails, and then it holds a
            // reason.
            EXPECT_FALSE(why) << *why;
            continue;
        }
        // ASSERT leaves the test when there is no reason, since the lines below read it.
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
        // With a start position of 0, rfind can match only at the very beginning, so this means
        // "starts with": each reason must open with the alarm's name and a colon.
        EXPECT_EQ(why->rfind(std::string(alarmName(c.kind)) + ": ", 0), 0u) << *why;
    }
}

// The row's name becomes part of the test's name. GoogleTest wants these unique and made of
// letters, digits and underscores, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Alarms, AlarmLimitChecks, testing::ValuesIn(checks),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AlarmDefaults, AreAllOffAndAllValid) {
    const AlarmSettings s;
    for (AlarmKind k : allAlarmKinds) {
        EXPECT_FALSE(s[k].enabled);
        // The limits must be valid although the alarms are off, because the check gives the same
        // answer for both.
        EXPECT_FALSE(checkAlarmLimit(k, s[k])) << alarmName(k);
    }
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(s.action.program.empty());
}

TEST(AlarmEntries, ReadThePeriodOrTheRegionalSeparator) {
    // One entry mixes both forms: a comma in the limit, and a period with blanks around it in the
    // hysteresis. The fields are enabled, limit, hysteresis, delay and latching.
    AlarmLimitEntry e{true, "1,75", " 0.25 ", "2", true};
    AlarmLimitParse p = parseAlarmLimit(AlarmKind::vswrAbove, e, ",");
    // The result holds either a limit or an error, so the error is read only when the limit is
    // missing.
    ASSERT_TRUE(p.limit) << *p.error;
    EXPECT_DOUBLE_EQ(p.limit->limit, 1.75);
    EXPECT_DOUBLE_EQ(p.limit->hysteresis, 0.25);
    EXPECT_DOUBLE_EQ(p.limit->delaySeconds, 2.0);
    EXPECT_TRUE(p.limit->enabled);
    EXPECT_TRUE(p.limit->latching);
    // With the period as the regional separator a comma is no decimal point.
    p = parseAlarmLimit(AlarmKind::vswrAbove, e, ".");
    // The same entry now fails as a whole. The comma is neither skipped, which would give 175, nor
    // taken as the end of the number, which would give 1.
    ASSERT_TRUE(p.error);
    EXPECT_EQ(*p.error, "VSWR above: the limit \"1,75\" is not a number.");
}

TEST(AlarmEntries, RefuseTextAndSayWhichField) {
    // The second entry is switched off and still refused. "inf" and "1e400" are refused because a
    // limit must be finite, and 1e400 is beyond the range of a double. The last row reads well as
    // a number and fails only in the range check, which shows that parsing includes that check.
    const struct {
        AlarmLimitEntry entry;
        AlarmKind kind;
        const char* error;
    } cases[] = {
        {{true, "abc", "0", "0", false},
         AlarmKind::forwardAbove,
         "Forward power above: the limit \"abc\" is not a number."},
        {{false, "10", "", "0", false},
         AlarmKind::forwardAbove,
         "Forward power above: the hysteresis \"\" is not a number."},
        {{true, "10", "1", "2s", false},
         AlarmKind::reflectedAbove,
         "Reflected power above: the delay \"2s\" is not a number."},
        {{true, "inf", "1", "2", false},
         AlarmKind::forwardBelow,
         "Forward power below: the limit \"inf\" is not a number."},
        {{true, "1e400", "1", "2", false},
         AlarmKind::forwardBelow,
         "Forward power below: the limit \"1e400\" is not a number."},
        {{true, "ten", "x", "y", false}, AlarmKind::noVrx, "No VRX: the time \"ten\" is not a number."},
        {{true, "0.9", "0", "0", false},
         AlarmKind::vswrAbove,
         "VSWR above: the limit must be greater than 1 (the VSWR is never below 1)."},
    };
    for (const auto& c : cases) {
        const AlarmLimitParse p = parseAlarmLimit(c.kind, c.entry, ".");
        EXPECT_FALSE(p.limit);
        ASSERT_TRUE(p.error);
        // The whole message is compared, including the offending text quoted as it was typed.
        // Where several fields are bad, as in the first of the time alarm's entries, only one
        // reason is given.
        EXPECT_EQ(*p.error, c.error);
    }
    // A time alarm's other two fields are not read.
    EXPECT_TRUE(parseAlarmLimit(AlarmKind::noVrx, {true, "12", "x", "y", true}, ".").limit);
}

TEST(AlarmNumbers, ShowWithTheRegionalSeparator) {
    // Numbers are written without padding: 1.5 gets no trailing zeros and 60 no separator at all.
    EXPECT_EQ(alarmNumberText(1.5, ","), "1,5");
    EXPECT_EQ(alarmNumberText(0.1, "."), "0.1");
    EXPECT_EQ(alarmNumberText(60, ","), "60");
}

TEST(AlarmEventLines, HoldTimeEventAlarmValueLimitAndDetail) {
    // One event is reused for all three lines, so a field that is not set again keeps its value:
    // the second line still shows the limit 2.
    AlarmEvent e;
    e.type = AlarmEvent::Type::trip;
    e.alarm = AlarmKind::vswrAbove;
    // The 6 after the day does not show in the line; the time 09:05:04 comes from the 9, 5 and 4
    // behind it, each padded to two digits.
    e.when.local = LocalDateTime{2026, 3, 7, 6, 9, 5, 4, 0, "CET"};
    // The value gets the VSWR's three decimals, 2.333, while the limit 2.0 is written short as 2.
    e.value = 2.33333;
    e.limit = 2.0;
    EXPECT_EQ(alarmEventHeader, "Date,Time,Event,Alarm,Value,Limit,Detail");
    EXPECT_EQ(alarmEventLine(e), "2026-03-07,09:05:04,Trip,VSWR above,2.333,2,");
    EXPECT_EQ(alarmTimeText(e.when.local), "2026-03-07 09:05:04");

    e.type = AlarmEvent::Type::action;
    e.value = std::numeric_limits<double>::infinity();
    // A comma and quotes in the detail force CSV quoting: the field is put in quotes and each
    // quote inside it is doubled.
    e.detail = "exit status 1, \"stderr\" discarded";
    EXPECT_EQ(alarmEventLine(e),
              "2026-03-07,09:05:04,Action,VSWR above,inf,2,\"exit status 1, \"\"stderr\"\" discarded\"");

    e.type = AlarmEvent::Type::acknowledge;
    e.alarm = AlarmKind::forwardBelow;
    // NaN stands for no value and leaves its column empty. The commas stay, so the line keeps its
    // seven columns.
    e.value = std::numeric_limits<double>::quiet_NaN();
    e.limit = 0.5;
    // Without this the detail of the action above would end up in the acknowledgement's line.
    e.detail.clear();
    EXPECT_EQ(alarmEventLine(e), "2026-03-07,09:05:04,Acknowledge,Forward power below,,0.5,");
}

TEST(AlarmEventLines, SummariesForTheMonitor) {
    AlarmEvent e;
    e.type = AlarmEvent::Type::trip;
    e.alarm = AlarmKind::forwardBelow;
    e.value = 0.25;
    e.limit = 0.5;
    EXPECT_EQ(alarmEventSummary(e), "Forward power below 0.5 W: Trip at 0.25 W");
    // The event still holds the value 0.25, but an action's summary gives the detail in its place.
    e.type = AlarmEvent::Type::action;
    e.detail = "exit status 0";
    EXPECT_EQ(alarmEventSummary(e), "Forward power below 0.5 W: Action, exit status 0");
    e.type = AlarmEvent::Type::clear;
    // A time alarm is worded differently: its limit and its value are both durations in seconds.
    e.alarm = AlarmKind::noVrx;
    e.value = 31.5;
    e.limit = 30;
    e.detail = "held until acknowledged";
    EXPECT_EQ(alarmEventSummary(e), "No VRX lasting longer than 30 s: Clear at 31.5 s, held until acknowledged");
}

TEST(AlarmEventLines, ValuesHaveTheirAlarmsDecimals) {
    EXPECT_EQ(alarmValueText(AlarmKind::returnLossBelow, 13.9794), "13.98");
    // Powers keep six significant digits, so very small ones stay readable, whereas the return
    // loss above is rounded to two decimals.
    EXPECT_EQ(alarmValueText(AlarmKind::reflectedAbove, 0.000123456789), "0.000123457");
    EXPECT_EQ(alarmValueText(AlarmKind::forwardAbove, 99.8), "99.8");
    EXPECT_EQ(alarmValueText(AlarmKind::noVrx, 30.5), "30.5");
    EXPECT_EQ(alarmValueText(AlarmKind::vswrAbove, std::nan("")), "");
}

// Starts counted over the last minute: the bound refuses, telling once per run of refusals,
// and a start leaving the minute makes room again.
TEST(ActionStartBudget, BoundsTheStartsOfAMinuteAndTellsOncePerRunOfRefusals) {
    using V = ActionStartBudget::Verdict;
    ActionStartBudget budget;
    // With 3 starts a minute the steps can be followed by hand. At 59999 the starts at 0, 1000 and
    // 2000 still count; at 60000 the first is a full minute old and drops out. Refused attempts
    // take no room, or the one at 3000 would block the start at 60000. By 200000 all have expired,
    // and three starts in the same millisecond count as three.
    budget.perMinute = 3;
    // clang-format off
    const std::pair<std::int64_t, V> steps[] = {
        {0, V::start}, {1000, V::start}, {2000, V::start},
        {3000, V::refusedFirst}, {4000, V::refused}, {59999, V::refused},
        {60000, V::start},          // the first start has left the minute
        {60001, V::refusedFirst},   // a new run of refusals is told again
        {61000, V::start}, {62000, V::start}, {62001, V::refusedFirst},
        {200000, V::start}, {200000, V::start}, {200000, V::start}, {200000, V::refusedFirst},
    };
    // clang-format on
    for (const auto& [at, want] : steps) EXPECT_EQ(budget.take(at), want) << "at " << at;
    // The default bound, as the steps above ran with their own.
    EXPECT_EQ(ActionStartBudget{}.perMinute, 30);
}

}  // namespace
}  // namespace vrx
