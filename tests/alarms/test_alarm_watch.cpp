// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms' states fed with sequences of samples on a fake clock: the delay, the
// hysteresis, latching and acknowledgement, gaps, and the two time alarms.

#include "alarms/AlarmWatch.h"

#include "display/Samples.h"
#include "support/TestMeter.h"

#include <gtest/gtest.h>

#include "alarms/AlarmEventText.h"

#include <cmath>
#include <string>
#include <vector>

namespace vrx {
namespace {

// Feeds AlarmWatch with samples and acknowledgements and compares its states and events. The table
// of sequences sets up one alarm per case and runs each on a fresh watch. The fixture further down
// serves the tests that need several alarms, changed settings or whole events. In both, the watch
// asks for the time through a callback that reads a plain variable, so time moves only when a test
// sets it, and it must be set before the sample goes in. Events come back through onEvent while
// the call is still running.
constexpr std::uint8_t ack = 0;  // a step that acknowledges instead of a sample

// The input of one step and what must hold right after it. The defaults state something too: a
// step that names no events demands that none came.
struct Step {
    std::int64_t t;           // ms on the monotonic clock
    std::uint8_t commState;   // the sample's link state, or `ack`
    double fwd = 0, rfl = 0;  // readings as received (W)
    AlarmState expect = AlarmState::normal;
    const char* events = "";  // initials of the events this step gives: T trip, C clear, A acknowledge
};

// The offset comes last and has a default, so only a case that tests it needs to give one.
struct SequenceCase {
    const char* name;
    AlarmKind kind;
    AlarmLimit limit;
    std::vector<Step> steps;
    float offset = 0.0f;
};

// Always switches the alarm on, since the settings' defaults are off. For the two time alarms the
// first argument is the time in seconds, and the cases pass 0 for hysteresis and delay.
AlarmLimit limitOf(double limit, double hysteresis, double delay, bool latching = false) {
    AlarmLimit a;
    a.enabled = true;
    a.limit = limit;
    a.hysteresis = hysteresis;
    a.delaySeconds = delay;
    a.latching = latching;
    return a;
}

// Short names keep the table's timelines in columns. In a row, T without quotes is the expected
// state and "T" in quotes is the trip event; a step that stays tripped has only the first.
constexpr auto N = AlarmState::normal;
constexpr auto P = AlarmState::pending;
constexpr auto T = AlarmState::tripped;
constexpr auto H = AlarmState::held;
constexpr std::uint8_t data = commData;
constexpr std::uint8_t noMeter = commNoMeter;
constexpr std::uint8_t noSensor = commNoSensor;

// Forward 50 W; reflected 8 W is VSWR 2.333 and return loss 7.96 dB, 4.5 W VSWR 1.857 and
// 10.46 dB, 2 W VSWR 1.5 and 13.98 dB.
// Kept in its own layout: each case is a timeline of samples, one case a paragraph.
// clang-format off
const SequenceCase sequences[] = {
    {"TripsAfterTheDelayAndNotBefore", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 2.0),
     {{0, data, 50, 8, P}, {1000, data, 50, 8, P}, {1999, data, 50, 8, P}, {2000, data, 50, 8, T, "T"},
      {2500, data, 50, 8, T}}},
    {"NoDelayTripsOnTheFirstSample", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0),
     {{0, data, 50, 2, N}, {500, data, 50, 8, T, "T"}}},
    {"AValueBackInsideTheLimitStartsTheDelayAgain", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 2.0),
     {{0, data, 50, 8, P}, {1500, data, 50, 4.5, N}, {2000, data, 50, 8, P}, {3500, data, 50, 8, P},
      {4000, data, 50, 8, T, "T"}}},
    {"ClearsOnlyPastTheHysteresis", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0),
     {{0, data, 50, 8, T, "T"}, {500, data, 50, 4.5, T}, {1000, data, 50, 5.5, T}, {1500, data, 50, 2, N, "C"},
      {2000, data, 50, 4.5, N}}},
    {"LatchingIsHeldUntilAcknowledged", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0, true),
     {{0, data, 50, 8, T, "T"}, {500, data, 50, 2, H, "C"}, {1000, data, 50, 2, H}, {9000, data, 50, 2, H},
      {9100, ack, 0, 0, N, "A"}, {9500, data, 50, 2, N}}},
    {"LatchingAcknowledgedWhileTrippedClearsOnceBack", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0, true),
     {{0, data, 50, 8, T, "T"}, {100, ack, 0, 0, T, "A"}, {500, data, 50, 8, T}, {1000, data, 50, 2, N, "C"}}},
    {"NonLatchingAcknowledgedStaysTrippedWhileBeyond", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0),
     {{0, data, 50, 8, T, "T"}, {100, ack, 0, 0, T, "A"}, {200, ack, 0, 0, T}, {500, data, 50, 8, T},
      {1000, data, 50, 4.5, T}, {1500, data, 50, 2, N, "C"}}},
    {"AHeldAlarmBeyondAgainTripsAgain", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 5.0, true),
     {{0, data, 50, 8, P}, {5000, data, 50, 8, T, "T"}, {5500, data, 50, 2, H, "C"}, {6000, data, 50, 8, T, "T"},
      {6100, ack, 0, 0, T, "A"}, {6500, data, 50, 2, N, "C"}}},
    {"AGapEndsAPendingDelay", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 2.0),
     {{0, data, 50, 8, P}, {500, noMeter, 0, 0, N}, {5000, noMeter, 0, 0, N}, {5500, data, 50, 8, P},
      {7000, data, 50, 8, P}, {7500, data, 50, 8, T, "T"}}},
    {"AGapNeitherClearsNorTrips", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0),
     {{0, data, 50, 8, T, "T"}, {500, noMeter, 0, 0, T}, {1000, noSensor, 0, 0, T}, {1500, commConfigured, 0, 0, T},
      {2000, data, 50, 2, N, "C"}, {2500, noMeter, 0, 0, N}, {3000, noSensor, 0, 0, N}}},
    {"NoForwardPowerGivesNoMatchFigure", AlarmKind::vswrAbove, limitOf(2.0, 0.2, 0.0),
     {{0, data, 0, 0, N}, {500, data, 0, 5, N}, {1000, data, 50, 8, T, "T"}, {1500, data, 0, 0, T}}},
    {"ReflectedAtForwardIsATotalMismatch", AlarmKind::vswrAbove, limitOf(3.0, 0.2, 0.0),
     {{0, data, 5, 5, T, "T"}, {500, data, 5, 9, T}, {1000, data, 50, 2, N, "C"}}},
    {"ReturnLossBelow", AlarmKind::returnLossBelow, limitOf(10.0, 1.0, 0.0),
     {{0, data, 50, 2, N}, {500, data, 50, 8, T, "T"}, {1000, data, 50, 4.5, T}, {1500, data, 50, 2, N, "C"},
      {2000, data, 0, 0, N}}},
    {"ReflectedPowerAbove", AlarmKind::reflectedAbove, limitOf(5.0, 1.0, 1.0),
     {{0, data, 50, 6, P}, {1000, data, 50, 6, T, "T"}, {1500, data, 50, 4.5, T}, {2000, data, 50, 4, N, "C"}}},
    {"ForwardPowerAboveClearsAtTheLimitLessTheHysteresis", AlarmKind::forwardAbove, limitOf(80.0, 5.0, 0.0),
     {{0, data, 80, 1, N}, {500, data, 90, 1, T, "T"}, {1000, data, 75.5, 1, T}, {1500, data, 75, 1, N, "C"}}},
    {"ForwardPowerBelow", AlarmKind::forwardBelow, limitOf(10.0, 2.0, 0.0),
     {{0, data, 10, 1, N}, {500, data, 5, 0.1, T, "T"}, {1000, data, 11, 1, T}, {1500, data, 12, 1, N, "C"}}},
    // The panel's offset: 40 W received with 3 dB is 79.8 W.
    {"PowerWithTheOffsetApplied", AlarmKind::forwardAbove, limitOf(70.0, 5.0, 0.0),
     {{0, data, 30, 1, N}, {500, data, 40, 1, T, "T"}}, 3.0f},
    {"NoVrxLastingTheTime", AlarmKind::noVrx, limitOf(10.0, 0, 0),
     {{0, noMeter, 0, 0, P}, {9999, noMeter, 0, 0, P}, {10000, noMeter, 0, 0, T, "T"}, {12000, commConfigured, 0, 0, N, "C"},
      {12500, noSensor, 0, 0, N}}},
    {"NoVrxCountsFromTheStartOfEachEpisode", AlarmKind::noVrx, limitOf(10.0, 0, 0),
     {{0, noMeter, 0, 0, P}, {8000, noMeter, 0, 0, P}, {8500, data, 50, 1, N}, {9000, noMeter, 0, 0, P},
      {18500, noMeter, 0, 0, P}, {19000, noMeter, 0, 0, T, "T"}}},
    {"NoSensorLatching", AlarmKind::noSensor, limitOf(5.0, 0, 0, true),
     {{0, noMeter, 0, 0, N}, {1000, noSensor, 0, 0, P}, {6000, noSensor, 0, 0, T, "T"}, {6500, data, 50, 1, H, "C"},
      {7000, ack, 0, 0, N, "A"}}},
    {"NoSensorDoesNotTripNoVrx", AlarmKind::noVrx, limitOf(0.0, 0, 0),
     {{0, noSensor, 0, 0, N}, {60000, noSensor, 0, 0, N}, {60500, noMeter, 0, 0, T, "T"}}},
};
// clang-format on

class AlarmSequences : public testing::TestWithParam<SequenceCase> {};

// Plays one row step by step. For a VSWR limit of 2.0 with hysteresis 0.2 the alarm clears at 1.8:
// 4.5 W reflected is 1.857, inside the limit but still tripped, and 2 W is 1.5 and clears. With a
// delay of 2 s from a first sample at 0, the state is still pending at 1999 ms and tripped at
// 2000.
TEST_P(AlarmSequences, FollowTheirStates) {
    const SequenceCase& c = GetParam();
    std::int64_t now = 0;
    // The first callback is the clock for delays and time alarms and reads the local variable by
    // reference. The second gives the wall time and stays constant, as these cases look only at
    // the kinds of events.
    AlarmWatch watch([&] { return now; }, [] { return SampleTime{}; });
    AlarmSettings settings;
    // Only the alarm under test is changed; the others keep their defaults, which are off.
    settings[c.kind] = c.limit;
    watch.setSettings(settings);
    std::string events;
    watch.onEvent = [&](const AlarmEvent& e) {
        EXPECT_EQ(e.alarm, c.kind);
        // Appending keeps the order and the number of events, so an unexpected second event in a
        // step shows up as a second letter.
        events += alarmEventTypeName(e.type)[0];
    };
    // The meter lives across the steps and only its link state changes, so the offset stays the
    // same for the whole case.
    MeterState meter = test::meter(3, c.offset);
    for (const Step& step : c.steps) {
        // The clock is moved first, because the watch reads it while it handles the sample.
        now = step.t;
        // Emptied for each step, so that the comparison covers this step's events alone.
        events.clear();
        // The value of ack must differ from every link state used in the table, or a sample with
        // that state would be taken for an acknowledgement.
        if (step.commState == ack) {
            watch.acknowledge();
        } else {
            meter.commState = step.commState;
            // Each sample carries an empty time stamp and the delays still run out: the watch
            // measures them with its clock, not with the time in the sample.
            watch.onSample(makeSample(SampleTime{}, meter, LinkReadings{step.fwd, step.rfl, true}));
        }
        // Cast to int so that a failure prints plain numbers for the scoped enumeration.
        EXPECT_EQ(static_cast<int>(watch.status(c.kind).state), static_cast<int>(step.expect)) << "at " << step.t;
        EXPECT_EQ(events, step.events) << "at " << step.t;
        // Tripped and held both count as active; pending does not, because the delay has not run
        // out yet.
        EXPECT_EQ(watch.isActive(c.kind), step.expect == T || step.expect == H) << "at " << step.t;
        // The other alarms are off and stay quiet.
        EXPECT_EQ(watch.activeAlarms().size(), watch.isActive(c.kind) ? 1u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Alarms, AlarmSequences, testing::ValuesIn(sequences),
                         [](const auto& param) { return std::string(param.param.name); });

// Keeps one watch for a test and collects the events in full, so that time, value, limit and
// detail can be checked as well as the kind.
class AlarmWatchTest : public testing::Test {
protected:
    AlarmWatchTest() {
        watch.onEvent = [this](const AlarmEvent& e) { events.push_back(e); };
    }
    // Moves the clock and feeds one sample taken at that moment. A new meter is made each time, so
    // nothing but the watch remembers earlier samples.
    void sample(std::int64_t t, double fwd, double rfl, std::uint8_t state = commData) {
        now = t;
        MeterState m = test::meter(3);
        m.commState = state;
        SampleTime when;
        // The offset of 1,000,000 keeps the sample's wall time apart from the monotonic clock, so
        // a mix-up of the two would show: t = 1000 gives 1,001,000.
        when.utcMs = 1'000'000 + t;
        when.local.hour = 12;
        // Whole seconds only, 1500 ms gives 1. The result is a proper clock second while t stays
        // under a minute.
        when.local.second = static_cast<int>(t / 1000);
        watch.onSample(makeSample(when, m, LinkReadings{fwd, rfl, true}));
    }

    std::int64_t now = 0;
    SampleTime wall;
    // The callbacks reach the clock and the wall time through this object. Both are declared
    // before the watch and so exist by the time it is built.
    AlarmWatch watch{[this] { return now; }, [this] { return wall; }};
    std::vector<AlarmEvent> events;
};

TEST_F(AlarmWatchTest, EventsCarryTheirTimeValueAndLimit) {
    AlarmSettings s;
    s[AlarmKind::vswrAbove] = limitOf(2.0, 0.2, 1.0, true);
    watch.setSettings(s);
    sample(0, 50, 8);
    sample(1000, 50, 8);
    // The first sample only started the delay of one second, and a pending alarm gives no event.
    // ASSERT is used because the next lines index the list.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, AlarmEvent::Type::trip);
    EXPECT_EQ(events[0].when.utcMs, 1'001'000);  // the sample that tripped it
    EXPECT_EQ(events[0].when.local.second, 1);
    // 8 of 50 W is a power ratio of 0.16, so the reflection coefficient is 0.4 and the VSWR is 1.4
    // / 0.6 = 2.333.
    EXPECT_NEAR(events[0].value, 2.3333, 1e-3);
    EXPECT_EQ(events[0].limit, 2.0);

    sample(1500, 50, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, AlarmEvent::Type::clear);
    // The clear carries the value that ended the alarm, here 1.5, and not the one that tripped it.
    EXPECT_NEAR(events[1].value, 1.5, 1e-9);
    // For a latching alarm the value going back is not the end: the event says that it is still
    // held.
    EXPECT_EQ(events[1].detail, "held until acknowledged");

    // An acknowledgement is not a sample's: it takes the wall clock's time.
    wall.utcMs = 42;
    // True means that there was something to acknowledge; the second call below finds nothing and
    // gives no event either.
    EXPECT_TRUE(watch.acknowledge());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].type, AlarmEvent::Type::acknowledge);
    EXPECT_EQ(events[2].when.utcMs, 42);
    EXPECT_FALSE(watch.acknowledge());  // nothing left
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(AlarmWatchTest, TimeAlarmValuesAreTheTimeTheStateLasted) {
    AlarmSettings s;
    // The limit of 3 s is passed between two samples, but the watch sees that only at the next
    // one, at 3500 ms. The trip therefore reports the 3.5 s measured, not the limit.
    s[AlarmKind::noVrx] = limitOf(3.0, 0, 0);
    watch.setSettings(s);
    sample(0, 0, 0, commNoMeter);
    sample(3500, 0, 0, commNoMeter);
    // The meter answers again at 4000 ms. When exactly it came back between the samples is not
    // known, so the clear repeats the 3.5 s.
    sample(4000, 50, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_DOUBLE_EQ(events[0].value, 3.5);
    EXPECT_DOUBLE_EQ(events[0].limit, 3.0);
    EXPECT_DOUBLE_EQ(events[1].value, 3.5);  // the last time seen in the state
}

TEST_F(AlarmWatchTest, SeveralAlarmsAtOnceAreAcknowledgedTogether) {
    AlarmSettings s;
    s[AlarmKind::vswrAbove] = limitOf(2.0, 0.2, 0.0, true);
    s[AlarmKind::reflectedAbove] = limitOf(5.0, 1.0, 0.0);
    // This one is switched on but must stay quiet, as 50 W is well over its limit of 10 W.
    s[AlarmKind::forwardBelow] = limitOf(10.0, 1.0, 0.0);
    watch.setSettings(s);
    sample(0, 50, 8);
    // The whole vector is compared, so the order of the active alarms matters too, not just which
    // ones they are.
    EXPECT_EQ(watch.activeAlarms(), (std::vector<AlarmKind>{AlarmKind::vswrAbove, AlarmKind::reflectedAbove}));
    EXPECT_TRUE(watch.anyUnacknowledged());
    EXPECT_TRUE(watch.acknowledge());
    // Acknowledging does not end an alarm whose value is still beyond the limit: nothing is left
    // to acknowledge, yet both alarms stay active.
    EXPECT_FALSE(watch.anyUnacknowledged());
    EXPECT_EQ(events.size(), 4u);  // two trips, two acknowledgements
    EXPECT_TRUE(watch.isActive(AlarmKind::vswrAbove));
    EXPECT_TRUE(watch.isActive(AlarmKind::reflectedAbove));
}

// The big readout's lines: the alarm, its limit and its value now, with the unit.
TEST_F(AlarmWatchTest, ReadoutLinesNameTheAlarmWithItsValue) {
    AlarmSettings s;
    s[AlarmKind::vswrAbove] = limitOf(2.0, 0.2, 0.0, true);
    s[AlarmKind::reflectedAbove] = limitOf(5.0, 1.0, 0.0);
    watch.setSettings(s);
    sample(0, 50, 8);
    EXPECT_EQ(alarmReadoutText(AlarmKind::vswrAbove, watch), "VSWR above 2: 2.333");
    EXPECT_EQ(alarmReadoutText(AlarmKind::reflectedAbove, watch), "Reflected power above 5 W: 8 W");
    sample(500, 50, 2);  // back: the latched VSWR alarm is held, with the value it has now
    EXPECT_EQ(alarmReadoutText(AlarmKind::vswrAbove, watch), "VSWR above 2: 1.500 (held)");
    sample(1000, 0, 0, commNoMeter);  // a gap: no value to show
    EXPECT_EQ(alarmReadoutText(AlarmKind::vswrAbove, watch), "VSWR above 2 (held)");
    // The reflected power alarm does not latch and cleared at 500 ms, as 2 W is below 5 - 1 = 4 W.
    // This sample trips it anew, and the acknowledgement then applies to the new trip.
    sample(1500, 50, 8);
    EXPECT_TRUE(watch.acknowledge());
    EXPECT_EQ(alarmReadoutText(AlarmKind::reflectedAbove, watch), "Reflected power above 5 W: 8 W (acknowledged)");
}

TEST_F(AlarmWatchTest, SwitchingAnAlarmOffClearsItAndChangingItRestartsItsDelay) {
    AlarmSettings s;
    s[AlarmKind::vswrAbove] = limitOf(2.0, 0.2, 0.0, true);
    // The delay of 2 s keeps this alarm pending after the first sample, while the VSWR alarm
    // without a delay trips at once. That gives one alarm to switch off and one to change during
    // its delay.
    s[AlarmKind::reflectedAbove] = limitOf(5.0, 1.0, 2.0);
    watch.setSettings(s);
    sample(0, 50, 8);
    ASSERT_TRUE(watch.isActive(AlarmKind::vswrAbove));
    ASSERT_EQ(watch.status(AlarmKind::reflectedAbove).state, AlarmState::pending);

    s[AlarmKind::vswrAbove].enabled = false;
    s[AlarmKind::reflectedAbove].limit = 6.0;
    watch.setSettings(s);
    EXPECT_FALSE(watch.isActive(AlarmKind::vswrAbove));
    // The trip and the clear of the VSWR alarm. The pending alarm whose limit changed adds no
    // event, because it had not tripped.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, AlarmEvent::Type::clear);
    // The VSWR is still beyond its limit and the alarm latches, but switching it off ends it
    // without a held state, and the detail says why.
    EXPECT_EQ(events[1].detail, "alarm switched off");
    sample(2000, 50, 8);  // two seconds beyond the old limit, but the new one starts now
    EXPECT_EQ(watch.status(AlarmKind::reflectedAbove).state, AlarmState::pending);
    // Two seconds after the sample at 2000, the first one judged by the new limit, the delay has
    // run out.
    sample(4000, 50, 8);
    EXPECT_TRUE(watch.isActive(AlarmKind::reflectedAbove));
    // Settings that change nothing keep the state.
    watch.setSettings(s);
    // A restart here would have put the alarm back to pending, so saving unchanged settings must
    // not touch a tripped alarm.
    EXPECT_TRUE(watch.isActive(AlarmKind::reflectedAbove));
}

TEST_F(AlarmWatchTest, ATimeAlarmSwitchedOnCountsTheTimeAlreadySpent) {
    // These samples arrive while all alarms are off. The watch must note the start of the state
    // even so, or the time before the alarm is switched on would be lost.
    sample(0, 0, 0, commNoMeter);
    sample(20000, 0, 0, commNoMeter);
    AlarmSettings s;
    s[AlarmKind::noVrx] = limitOf(10.0, 0, 0);
    watch.setSettings(s);
    // 20.5 s have passed since the state began but only 0.5 s since the alarm was switched on, so
    // the limit of 10 s is met only if the earlier time counts.
    sample(20500, 0, 0, commNoMeter);
    EXPECT_TRUE(watch.isActive(AlarmKind::noVrx));
}

TEST(AlarmValues, MatchFiguresNeedForwardPowerAndMismatchIsInfinite) {
    MeterState m = test::meter(3);
    // Captures the meter by reference, so the change to its features further down applies to the
    // calls after it.
    auto value = [&](AlarmKind k, double fwd, double rfl) {
        return alarmValue(k, makeSample(SampleTime{}, m, LinkReadings{fwd, rfl, true}));
    };
    // 2 of 50 W is a ratio of 0.04 and a reflection coefficient of 0.2, hence 1.2 / 0.8 = 1.5. The
    // return loss is 10 times the logarithm of 25, or 13.98 dB.
    EXPECT_NEAR(value(AlarmKind::vswrAbove, 50, 2), 1.5, 1e-9);
    EXPECT_NEAR(value(AlarmKind::returnLossBelow, 50, 2), 13.979, 1e-3);
    // Without forward power there is no ratio to form, so the value is NaN, meaning no figure,
    // even with 2 W reflected.
    EXPECT_TRUE(std::isnan(value(AlarmKind::vswrAbove, 0, 2)));
    EXPECT_TRUE(std::isnan(value(AlarmKind::returnLossBelow, 0.0005, 0)));  // under the 1 mW floor
    // With all power coming back the coefficient is 1 and the VSWR's divisor 0. The result is
    // infinity and not NaN, so such a mismatch still counts as above any limit.
    EXPECT_TRUE(std::isinf(value(AlarmKind::vswrAbove, 5, 5)));
    EXPECT_NEAR(value(AlarmKind::returnLossBelow, 5, 5), 0.0, 1e-9);
    // No reflected power would give an infinite return loss; the value stops at 35 dB. That is
    // also the highest sum of limit and hysteresis the settings accept, so an accepted alarm can
    // always clear.
    EXPECT_NEAR(value(AlarmKind::returnLossBelow, 50, 0), 35.0, 1e-9);
    m.features = 1;  // no reflected measurement
    EXPECT_TRUE(std::isnan(value(AlarmKind::vswrAbove, 50, 2)));
    EXPECT_TRUE(std::isnan(value(AlarmKind::reflectedAbove, 50, 2)));
    // Forward power does not depend on the reflected measurement and keeps its value.
    EXPECT_DOUBLE_EQ(value(AlarmKind::forwardAbove, 50, 2), 50.0);
}

TEST_F(AlarmWatchTest, MarksTheReadoutsOfTheQuantitiesInAlarm) {
    AlarmSettings s;
    for (AlarmKind k : allAlarmKinds) s[k].enabled = true;
    s[AlarmKind::forwardBelow].enabled = false;
    // The limits put 50 W forward beyond and 8 W reflected inside, so that a mark on the reflected
    // readout can come only from the match figure.
    s[AlarmKind::forwardAbove].limit = 40;
    s[AlarmKind::reflectedAbove].limit = 20;
    // A time of 0 makes the two time alarms trip on the first sample with their link state.
    s[AlarmKind::noVrx].limit = 0;
    s[AlarmKind::noSensor].limit = 0;
    for (AlarmKind k : allAlarmKinds) s[k].delaySeconds = 0;
    watch.setSettings(s);
    // No sample has arrived yet, so no alarm can be active and no mark is set.
    EXPECT_EQ(alarmMarks(watch, false, false), AlarmMarks{});

    sample(0, 50, 8);  // forward above 40 W, VSWR 2.333 above 2; reflected 8 W under 20 W
    struct {
        bool fwdShowsMatch, rflShowsMatch;
        // The marks are, in order, the forward readout, the reflected readout, No VRX and No
        // Sensor. In the third case the forward readout shows the match figure and the reflected
        // one its 8 W, which is in no alarm and stays unmarked.
        AlarmMarks marks;
    } const cases[] = {
        {false, false, {true, true, false, false}},  // powers shown: the match figure on the reflected readout
        {false, true, {true, true, false, false}},
        {true, false, {true, false, false, false}},  // the forward readout shows the figure
        {true, true, {true, true, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alarmMarks(watch, c.fwdShowsMatch, c.rflShowsMatch), c.marks) << c.fwdShowsMatch << c.rflShowsMatch;

    s[AlarmKind::forwardAbove].enabled = false;
    watch.setSettings(s);
    // The forward power alarm is off now, yet the forward readout stays marked, because it shows
    // the match figure that is still in alarm.
    EXPECT_EQ(alarmMarks(watch, true, false), (AlarmMarks{true, false, false, false}));
    sample(500, 0, 0, commNoMeter);  // a gap: the VSWR alarm stays, No VRX trips at once
    EXPECT_EQ(alarmMarks(watch, false, false), (AlarmMarks{false, true, true, false}));
    // The link state changes from no meter to no sensor: the No VRX mark goes, the No Sensor mark
    // comes, and the VSWR alarm outlasts this gap as well.
    sample(1000, 0, 0, commNoSensor);
    EXPECT_EQ(alarmMarks(watch, false, false), (AlarmMarks{false, true, false, true}));
}

}  // namespace
}  // namespace vrx
