// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/FakeLink.h"

namespace {

using vrx::LinkProtocol;
using vrx::MeterState;
using vrx::testing::FakeClock;
using vrx::testing::FakePort;
using vrx::testing::FakeTimer;

// link is built from state, port and timer, so it is declared after them: members are constructed
// in this order and destroyed in reverse. Tests play the meter by calling the pkt methods, play
// the timer by calling dataPollTimerTimer, and read what was written with port.take().
struct Protocol : ::testing::Test {
    MeterState state;
    FakePort port;
    FakeClock clock;
    FakeTimer timer{clock};
    LinkProtocol link{state, port, timer};
    int setupErrors = 0;

    Protocol() {
        link.setSetupErrorHandler([this] { ++setupErrors; });
    }

    // Runs the exchange up to a linked meter in data mode with no request outstanding.
    void linkUp() {
        // The full scale goes before DynRange because the floors are worked out when DynRange
        // arrives: 100 / 10^(20/10) = 1. It is also DynRange that completes the configuration. The
        // final take() discards "I" and "C", so a test sees just what it caused itself.
        link.resetLink();
        link.pktInterrogatePacket("4689\r\n");
        link.pktConfigPacket("fwdFullScale=100");
        link.pktConfigPacket("DynRange=20");
        port.take();
    }
};

// The timer has its interval from the start but does not run until a meter has answered.
TEST_F(Protocol, StartsStoppedAt500msInDataMode) {
    EXPECT_FALSE(timer.active);
    EXPECT_EQ(timer.ms, 500);
    EXPECT_EQ(link.pollMode(), vrx::pollData);
}

TEST_F(Protocol, CompleteExchangeFromResetToFirstReading) {
    link.resetLink();
    EXPECT_EQ(port.take(), "I");

    // Being found is not being linked: the "4689" reply brings "C" and the slow 10 s period, and
    // polling has to wait for the configuration.
    link.pktInterrogatePacket("4689 anything\r\n");
    EXPECT_TRUE(link.meterFound());
    EXPECT_EQ(port.take(), "C");
    EXPECT_TRUE(timer.active);
    EXPECT_EQ(timer.ms, 10000);
    EXPECT_EQ(link.pollMode(), vrx::pollConfig);

    // A full scale by itself does not complete the configuration, so the panel goes on showing no
    // meter.
    link.pktConfigPacket("fwdFullScale=100");
    EXPECT_FALSE(link.linked());
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    link.dataPollTimerTimer();  // 10 s without the whole configuration: ask again
    EXPECT_EQ(port.take(), "C");

    // This line completes it: the link is up and the timer goes from 10 s to 500 ms, yet the first
    // "D" waits for the next tick.
    link.pktConfigPacket("DynRange=20");
    EXPECT_TRUE(link.linked());
    EXPECT_EQ(state.commState, vrx::commConfigured);
    EXPECT_EQ(timer.ms, 500);
    EXPECT_EQ(link.pollMode(), vrx::pollData);
    EXPECT_TRUE(timer.active);

    link.dataPollTimerTimer();
    EXPECT_EQ(port.take(), "D");
    EXPECT_TRUE(link.dataPending());
    link.pktDataStringPacket(" 12.5,0.5");
    EXPECT_EQ(state.commState, vrx::commData);
    EXPECT_EQ(link.readings().fwdReading, 12.5);
    EXPECT_EQ(link.readings().rflReading, 0.5);
    EXPECT_FALSE(link.dataPending());
    EXPECT_EQ(port.take(), "");
}

TEST_F(Protocol, ResetForgetsTheMeterButLeavesStateReadingsAndTimer) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 1,2");
    port.take();
    port.open = false;
    // resetLink leaves commState and the timer to the next tick, so the panel keeps the last
    // reading until then. That tick finds no meter, sets commNoMeter and stops the timer.
    link.resetLink();
    EXPECT_EQ(port.take(), "");  // closed: nothing written, nothing thrown
    EXPECT_FALSE(link.linked());
    EXPECT_FALSE(link.meterFound());
    EXPECT_FALSE(link.configDone());
    EXPECT_EQ(state.commState, vrx::commData);
    EXPECT_EQ(link.readings().fwdReading, 1.0);
    EXPECT_TRUE(timer.active);

    link.dataPollTimerTimer();  // the running timer notices and stops
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    EXPECT_FALSE(timer.active);
}

TEST_F(Protocol, InterrogationKeepsARunning10sPeriodButRestartsA500msOne) {
    link.pktInterrogatePacket("4689\r\n");
    const int begun = timer.periodsBegun;
    // A repeated reply asks for the configuration again but leaves the 10 s period running;
    // beginning it anew each time would keep putting off the tick that repeats "C".
    link.pktInterrogatePacket("4689\r\n");
    EXPECT_EQ(timer.periodsBegun, begun);
    EXPECT_EQ(port.take(), "CC");

    linkUp();
    ASSERT_EQ(timer.ms, 500);
    const int polling = timer.periodsBegun;
    link.pktInterrogatePacket("4689\r\n");  // late reply while polling: refresh
    EXPECT_EQ(timer.ms, 10000);
    EXPECT_EQ(timer.periodsBegun, polling + 1);
    EXPECT_TRUE(link.linked());
}

// Each configuration line from a known state; the case lists every field it changes.
struct ConfigCase {
    const char* name;
    const char* line;
    std::function<void(MeterState&)> change;
};

// The values agree with each other, 100 / 10 = 10 for the reflected full scale, and those set here
// are not zero, so a field wrongly cleared shows up.
MeterState configBase() {
    MeterState s;
    s.fwdFullScale = 100.0f;
    s.fwdRflRatio = 10.0f;
    s.rflFullScale = 10.0f;
    s.features = 3;
    s.elemType = 1;
    s.measType = 2;
    s.setupNum = 5;
    s.offset = 1.5f;
    return s;
}

// Compares field by field; a field not listed here could change unnoticed in ConfigLines. The
// floors come from a power of ten, hence the comparison that allows for rounding.
void expectSameState(const MeterState& got, const MeterState& want) {
    EXPECT_EQ(got.commState, want.commState);
    EXPECT_EQ(got.fwdFullScale, want.fwdFullScale);
    EXPECT_EQ(got.rflFullScale, want.rflFullScale);
    EXPECT_EQ(got.fwdRflRatio, want.fwdRflRatio);
    EXPECT_EQ(got.features, want.features);
    EXPECT_EQ(got.elemType, want.elemType);
    EXPECT_EQ(got.measType, want.measType);
    EXPECT_EQ(got.setupNum, want.setupNum);
    EXPECT_EQ(got.offset, want.offset);
    EXPECT_DOUBLE_EQ(got.fwdFloor, want.fwdFloor);
    EXPECT_DOUBLE_EQ(got.rflFloor, want.rflFloor);
}

class ConfigLines : public Protocol, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigLines, ChangeExactlyTheirField) {
    // Set directly, without linkUp: the link is down, so the rules of a first configuration apply,
    // where a garbled offset or DynRange does take effect.
    state = configBase();
    MeterState want = configBase();
    GetParam().change(want);
    link.pktConfigPacket(GetParam().line);
    expectSameState(state, want);
}

// An unreadable full scale changes nothing, while an unreadable offset or whole number becomes 0.
// Whole numbers must fit in 32 bits and are then cut to their field: 70000 leaves 4464 in the 16
// bits of features, -1 leaves 65535, and 257 leaves 1 in the 8 bits of elemType. Keys match in
// either case, with blanks and control characters trimmed. In "offset==1" the value is "=1", which
// is no number, so the offset becomes 0.
const ConfigCase configCases[] = {
    {"FullScaleAndReflectedFromRatio", "fwdFullScale=200",
     [](MeterState& s) {
         // The reflected full scale follows from the ratio in force: 200 / 10 = 20.
         s.fwdFullScale = 200;
         s.rflFullScale = 20;
     }},
    {"KeyInCapitalsValueTrimmedWithExponent", "FWDFULLSCALE = 2.5e2 \r",
     [](MeterState& s) {
         s.fwdFullScale = 250;
         s.rflFullScale = 25;
     }},
    {"FullScaleNotANumberChangesNothing", "fwdFullScale=abc", [](MeterState&) {}},
    {"FullScaleWithCommaIsNotANumber", "fwdFullScale=1,5", [](MeterState&) {}},
    {"FullScaleBeyondDoubleChangesNothing", "fwdFullScale=1e400", [](MeterState&) {}},
    {"FullScaleBeyondSingleChangesNothing", "fwdFullScale=1e39", [](MeterState&) {}},
    {"EmptyValueChangesNothing", "fwdFullScale=", [](MeterState&) {}},
    {"Ratio", "fwdRflRatio=4",
     [](MeterState& s) {
         // A new ratio recomputes it from the full scale already stored: 100 / 4 = 25.
         s.fwdRflRatio = 4;
         s.rflFullScale = 25;
     }},
    {"RatioZeroIsStoredButReflectedStays", "fwdrflratio=0", [](MeterState& s) { s.fwdRflRatio = 0; }},
    {"Offset", "offset=-0.75", [](MeterState& s) { s.offset = -0.75f; }},
    {"OffsetNotANumberIsZero", "Offset=x", [](MeterState& s) { s.offset = 0; }},
    {"FeaturesLow16Bits", "Features=70000", [](MeterState& s) { s.features = 70000 & 0xFFFF; }},
    {"FeaturesSmallKeyNegative", "features=-1", [](MeterState& s) { s.features = 0xFFFF; }},
    {"FeaturesWithPlusSign", "Features=+7", [](MeterState& s) { s.features = 7; }},
    {"FeaturesBeyond32BitsIsZero", "Features=4294967296", [](MeterState& s) { s.features = 0; }},
    {"FeaturesDecimalIsZero", "Features=1.0", [](MeterState& s) { s.features = 0; }},
    {"ElemTypeLow8Bits", "elemType=257", [](MeterState& s) { s.elemType = 1; }},
    {"MeasTypeNotANumberIsZero", "measType=two", [](MeterState& s) { s.measType = 0; }},
    {"SetupNumLargest", "setupNum=2147483647", [](MeterState& s) { s.setupNum = 2147483647; }},
    {"SetupNumSmallest", "setupNum=-2147483648", [](MeterState& s) { s.setupNum = -2147483647 - 1; }},
    {"SetupNumPast32BitsIsZero", "setupNum=2147483648", [](MeterState& s) { s.setupNum = 0; }},
    {"ControlCharsTrimmedAroundKeyAndValue", "\tSetupNum\x01=\r 9 \x7f", [](MeterState& s) { s.setupNum = 9; }},
    {"DynRangeSetsFloorsFromFullScales", "DynRange=20",
     [](MeterState& s) {
         // Each floor is its full scale divided by 10^(DynRange/10). For 20 that is 100, giving
         // 100 / 100 = 1 and 10 / 100 = 0.1.
         s.fwdFloor = 1.0;
         s.rflFloor = 0.1;
         s.commState = vrx::commConfigured;
     }},
    {"DynRangeNotANumberPutsFloorsAtFullScale", "dynrange=junk",
     [](MeterState& s) {
         // The same floors as a range of 0 would give, since 10^0 = 1. commState is not in the
         // list of changes: such a line does not complete the configuration.
         s.fwdFloor = 100;
         s.rflFloor = 10;
     }},
    {"NoEqualsSignMatchesNoKey", "offset", [](MeterState&) {}},
    {"UnknownKey", "colour=blue", [](MeterState&) {}},
    {"OnlyTheFirstEqualsSplits", "offset==1", [](MeterState& s) { s.offset = 0; }},
};

INSTANTIATE_TEST_SUITE_P(Protocol, ConfigLines, ::testing::ValuesIn(configCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The floors are computed when DynRange arrives and not again when a full scale changes. They stay
// at 0 until the second DynRange, which gives 1000 / 10^3 = 1.
TEST_F(Protocol, FloorsKeepTheFullScaleOfTheirMoment) {
    link.pktConfigPacket("DynRange=30");  // before any full scale
    link.pktConfigPacket("fwdFullScale=1000");
    EXPECT_EQ(state.fwdFloor, 0.0);
    EXPECT_EQ(state.rflFloor, 0.0);
    link.pktConfigPacket("DynRange=30");
    EXPECT_DOUBLE_EQ(state.fwdFloor, 1.0);
    EXPECT_DOUBLE_EQ(state.rflFloor, 0.1);
}

TEST_F(Protocol, FullScaleWhileTheRatioIsZeroKeepsTheReflectedFullScale) {
    state = configBase();
    link.pktConfigPacket("fwdRflRatio=0");
    // Nothing can be divided by a ratio of 0, so the reflected full scale keeps its 10. The new
    // full scale is stored all the same, and the ratio of 5 then works on it: 500 / 5 = 100.
    link.pktConfigPacket("fwdFullScale=500");
    EXPECT_EQ(state.fwdFullScale, 500.0f);
    EXPECT_EQ(state.rflFullScale, 10.0f);
    link.pktConfigPacket("fwdRflRatio=5");  // a usable ratio again: recomputed
    EXPECT_EQ(state.rflFullScale, 100.0f);
}

TEST_F(Protocol, PollingStartsOnlyOnceADynRangeConverted) {
    link.pktInterrogatePacket("4689\r\n");
    // The line arrives but does not convert, so the timer stays in configuration mode and will ask
    // for "C" again.
    link.pktConfigPacket("DynRange=bad");
    EXPECT_FALSE(link.configDone());
    EXPECT_EQ(link.pollMode(), vrx::pollConfig);
    EXPECT_EQ(state.commState, vrx::commNoMeter);

    link.pktConfigPacket("DynRange=10");
    ASSERT_TRUE(link.linked());
    // A later line without "=", or with an unknown key, restarts polling from a full period.
    link.pktInterrogatePacket("4689\r\n");
    // Set by hand, so that the step back to commConfigured can be seen.
    state.commState = vrx::commData;
    const int begun = timer.periodsBegun;
    link.pktConfigPacket("no equals sign");
    EXPECT_EQ(state.commState, vrx::commConfigured);
    EXPECT_EQ(timer.ms, 500);
    EXPECT_EQ(link.pollMode(), vrx::pollData);
    EXPECT_EQ(timer.periodsBegun, begun + 1);
    link.pktConfigPacket("DynRange=bad");  // a bad one later does not undo it
    EXPECT_TRUE(link.linked());
}

// Polling already runs at 500 ms here, so neither setting the interval nor starting the timer
// begins a new period by itself: the line must stop and start it.
class LineWhilePolling : public Protocol, public ::testing::WithParamInterface<const char*> {};

// The tick and the reply bring commState to commData first; otherwise the change to commConfigured
// would not show.
TEST_P(LineWhilePolling, RestartsTheRunningPeriod) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 1,2");
    ASSERT_TRUE(timer.active);
    ASSERT_EQ(timer.ms, vrx::dataPollIntervalMs);
    // At 300 of 500 ms the next tick is 200 ms away. After the line it must be a full 500 ms away
    // again.
    clock.advance(300);  // partway through the period
    const int begun = timer.periodsBegun;
    link.pktConfigPacket(GetParam());
    EXPECT_EQ(timer.periodsBegun, begun + 1);
    EXPECT_EQ(timer.due(), clock.now() + vrx::dataPollIntervalMs);
    EXPECT_EQ(link.pollMode(), vrx::pollData);
    EXPECT_EQ(state.commState, vrx::commConfigured);
}

INSTANTIATE_TEST_SUITE_P(Protocol, LineWhilePolling,
                         ::testing::Values("offset=1", "colour=blue", "DynRange=20", "no equals sign"));

// fwd and rfl are the readings expected afterwards: the new numbers if the text is stored,
// otherwise the earlier 7 and 8.
struct DataCase {
    const char* name;
    std::string text;
    double fwd;
    double rfl;
    bool stored;  // dataPending cleared
};

class DataReplies : public Protocol, public ::testing::WithParamInterface<DataCase> {};

// A reply that does not convert is no reply: the earlier reading (7, 8) and the state stay.
TEST_P(DataReplies, StoreBothNumbersOrNothing) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 7,8");
    // Puts a new request outstanding, so that dataPending tells whether the text under test
    // counted as an answer.
    link.dataPollTimerTimer();
    // Neither the state before nor the one a good reply sets by itself, so a reply that is wrongly
    // accepted shows up here too.
    state.commState = vrx::commNoSensor;
    link.pktDataStringPacket(GetParam().text);
    EXPECT_EQ(state.commState, GetParam().stored ? vrx::commData : vrx::commNoSensor);
    EXPECT_EQ(link.readings().fwdReading, GetParam().fwd);
    EXPECT_EQ(link.readings().rflReading, GetParam().rfl);
    EXPECT_EQ(link.dataPending(), !GetParam().stored);
    EXPECT_EQ(port.take(), "DD");
}

// The first character is dropped unread, so "71.5" gives 1.5, and in ",0.25" the only comma is
// lost. The rest splits at the first comma, which makes "5,2" the second value of " 1,5,2", and
// that is no number. Just 20 characters of the second value are read: of 21 digits the last one
// goes, and "0.25" with 16 blanks fills the 20 so that "junk" falls outside.
const DataCase dataCases[] = {
    {"BlankThenTwoNumbers", " 1.5,0.25", 1.5, 0.25, true},
    {"FirstCharacterIsAlwaysSkipped", "71.5,0.25", 1.5, 0.25, true},
    {"SignsExponentsAndBlanks", "x -2.5E-3 , 1e2 \r", -2.5e-3, 100, true},
    {"SecondValueCutAt20Characters", " 1,123456789012345678901", 1, 12345678901234567890.0, true},
    {"JunkPast20CharactersIsIgnored", " 1,0.25" + std::string(16, ' ') + "junk", 1, 0.25, true},
    {"JunkWithin20CharactersSpoilsIt", " 1,0.25 junk", 7, 8, false},
    {"NoComma", " 1.5", 7, 8, false},
    {"NothingBeforeTheComma", " ,0.25", 7, 8, false},
    {"CommaFirst", ",0.25", 7, 8, false},
    {"EmptyText", "", 7, 8, false},
    {"OverflowingNumber", " 1e400,1", 7, 8, false},
    {"CommaDecimalSeparator", " 1,5,2", 7, 8, false},
    {"OnlyTheFirstCommaSplits", " 1,2,3", 7, 8, false},
};

INSTANTIATE_TEST_SUITE_P(Protocol, DataReplies, ::testing::ValuesIn(dataCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Replies that do not convert (noise on the line) never show as a reading of 0: the last good
// reading stays, and three of them in a row lose the link as silence does.
TEST_F(Protocol, BadDataRepliesKeepTheReadingAndThreeLoseTheLink) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 5,6");
    state.commState = vrx::commData;
    // The first tick finds the " 5,6" request answered and counts nothing. The second and third
    // each find a bad reply and count a miss, so the link still stands after the loop, and the
    // tick below makes the third miss. "\x01" is a single character, which is skipped and leaves
    // no text.
    for (int i = 1; i <= 3; ++i) {
        link.dataPollTimerTimer();
        link.pktDataStringPacket(i == 2 ? std::string("\x01") : " x,6");
        EXPECT_EQ(link.readings().fwdReading, 5.0) << i;
        EXPECT_EQ(link.readings().rflReading, 6.0) << i;
    }
    EXPECT_TRUE(link.linked());
    link.dataPollTimerTimer();
    EXPECT_FALSE(link.linked());
    EXPECT_EQ(state.commState, vrx::commNoMeter);
}

TEST_F(Protocol, DataReplyWithBangRereadsTheConfigurationAndKeepsReadings) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 5,6");
    link.dataPollTimerTimer();
    port.take();
    state.commState = vrx::commNoSensor;
    const int begun = timer.periodsBegun;
    // The "!" turns the reply into a request to read the configuration again. Its numbers 7 and 8
    // are not taken, and the request stays outstanding, so that silence from here on is counted.
    link.pktDataStringPacket(" 7,8!");
    EXPECT_EQ(state.commState, vrx::commData);
    EXPECT_EQ(port.take(), "C");
    EXPECT_EQ(timer.ms, 10000);
    EXPECT_EQ(link.pollMode(), vrx::pollConfig);
    EXPECT_EQ(timer.periodsBegun, begun + 1);
    EXPECT_EQ(link.readings().fwdReading, 5.0);
    EXPECT_TRUE(link.dataPending());
    EXPECT_TRUE(link.linked());

    link.dataPollTimerTimer();  // refreshing: "C" every 10 s; the unanswered one is a miss
    EXPECT_EQ(port.take(), "C");
    EXPECT_EQ(link.missCount(), 1);
    // Any configuration line answers the outstanding request, so the next tick counts no miss,
    // clears the count and asks for data.
    link.pktConfigPacket("offset=1");  // the next line answers and returns to polling
    EXPECT_EQ(link.pollMode(), vrx::pollData);
    EXPECT_EQ(state.commState, vrx::commConfigured);
    EXPECT_FALSE(link.dataPending());
    link.dataPollTimerTimer();
    EXPECT_EQ(link.missCount(), 0);
    EXPECT_EQ(port.take(), "D");
}

// The cable pulled while the configuration is read again (after a "!" or a late "4689"):
// the unanswered "C"s count as the unanswered "D"s do, and the third loses the link, where
// the panel would otherwise show the last reading as live for ever.
class SilenceWhileRefreshing : public Protocol, public ::testing::WithParamInterface<const char*> {};

// Four ticks write four "D"s; the two misses among them are cleared by the " 5,6" reply once the
// fourth tick runs. The "C" after them belongs to the refresh. The next two ticks count misses 1
// and 2 and repeat "C"; the third loses the link and writes nothing. Had the earlier misses been
// kept, the first silent "C" would already have lost it.
TEST_P(SilenceWhileRefreshing, LosesTheLinkOnTheThirdUnansweredRequest) {
    linkUp();
    link.dataPollTimerTimer();
    link.dataPollTimerTimer();
    link.dataPollTimerTimer();  // two misses before the refresh: they must not add up with it
    link.pktDataStringPacket(" 5,6");
    link.dataPollTimerTimer();
    if (std::string(GetParam()) == "bang")
        link.pktDataStringPacket(" 5,6!");
    else
        link.pktInterrogatePacket("4689\r\n");
    ASSERT_EQ(link.pollMode(), vrx::pollConfig);
    EXPECT_EQ(port.take(), "DDDDC");
    link.dataPollTimerTimer();
    link.dataPollTimerTimer();
    EXPECT_EQ(port.take(), "CC");
    EXPECT_TRUE(link.linked());
    EXPECT_EQ(state.commState, vrx::commData);
    link.dataPollTimerTimer();
    EXPECT_EQ(port.take(), "");
    EXPECT_FALSE(link.linked());
    EXPECT_FALSE(link.meterFound());
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    link.dataPollTimerTimer();
    EXPECT_FALSE(timer.active);
}

INSTANTIATE_TEST_SUITE_P(Protocol, SilenceWhileRefreshing, ::testing::Values("bang", "lateInterrogation"));

TEST_F(Protocol, AMeterThatAnswersEveryRequestButNeverCompletesStaysConfiguring) {
    link.resetLink();
    link.pktInterrogatePacket("4689\r\n");
    for (int i = 0; i < 5; ++i) {
        // Useless as a configuration, but still an answer, so the tick after it counts no miss.
        // The writes are "I", the "C" for the interrogation reply and one "C" for each of the five
        // ticks.
        link.pktConfigPacket("DynRange=bad");
        link.dataPollTimerTimer();
    }
    EXPECT_TRUE(link.meterFound());
    EXPECT_EQ(link.missCount(), 0);
    EXPECT_EQ(port.take(), "ICCCCCC");
}

// A garbled "DynRange" or "offset" in a re-read while the link is up keeps the value in force;
// at the first configuration after the link comes up the per-key rule holds (ConfigLines).
TEST_F(Protocol, WhileLinkedAGarbledDynRangeOrOffsetKeepsTheValueInForce) {
    linkUp();
    link.pktConfigPacket("offset=1.5");
    const MeterState before = state;
    ASSERT_DOUBLE_EQ(before.fwdFloor, 1.0);
    // Starts the re-read. The link stays up throughout, and that decides how the garbled lines
    // below are treated.
    link.pktDataStringPacket(" 5,6!");
    for (const char* line : {"DynRange=junk", "dynrange=", "offset=x", "OFFSET=1,5"}) {
        link.pktConfigPacket(line);
        EXPECT_DOUBLE_EQ(state.fwdFloor, before.fwdFloor) << line;
        EXPECT_DOUBLE_EQ(state.rflFloor, before.rflFloor) << line;
        EXPECT_EQ(state.offset, 1.5f) << line;
    }
    // 100 / 10^(10/10) = 10.
    link.pktConfigPacket("DynRange=10");  // a good value still moves them
    EXPECT_DOUBLE_EQ(state.fwdFloor, 10.0);
    link.pktConfigPacket("offset=-2");
    EXPECT_EQ(state.offset, -2.0f);

    // Lost and found again: the first configuration follows the per-key rule once more.
    link.resetLink();
    // The reset took the link down, so the same garbled lines now take effect: the offset becomes
    // 0 and the floor goes to the full scale of 100, which the reset left in place.
    link.pktInterrogatePacket("4689\r\n");
    link.pktConfigPacket("offset=x");
    link.pktConfigPacket("DynRange=junk");
    EXPECT_EQ(state.offset, 0.0f);
    EXPECT_DOUBLE_EQ(state.fwdFloor, 100.0);
}

// Replies of a link that is gone (lost, or reset by a Comm click) come too late to be live.
TEST_F(Protocol, RepliesWhileTheLinkIsDownChangeNothing) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 5,6");
    port.take();
    link.resetLink();
    // Set by hand because resetLink leaves the earlier commData standing, which would hide a late
    // reply that sets it again.
    state.commState = vrx::commNoMeter;
    // The second text would start a re-read if the link were up. Here it may neither write "C" nor
    // switch the poll mode, so the "I" of the reset remains the only thing written.
    for (const char* text : {" 9,9", " 9,9!"}) link.pktDataStringPacket(text);
    link.pktErrorPacket("sensor");
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    EXPECT_EQ(link.readings().fwdReading, 5.0);
    EXPECT_EQ(link.pollMode(), vrx::pollData);
    EXPECT_EQ(port.take(), "I");
}

// A configuration line that completes the configuration before any interrogation reply (a
// late line after a reset) links for a moment; the next tick finds no meter and forgets it all,
// so the display cycle interrogates again instead of waiting for ever.
TEST_F(Protocol, AConfigurationCompletedWithoutAMeterIsForgottenAtTheNextTick) {
    link.resetLink();
    // meterFound is still false here, as no "4689" came after the reset. linked by itself is
    // therefore no proof that a meter has answered.
    link.pktConfigPacket("DynRange=20");
    ASSERT_TRUE(link.linked());
    link.dataPollTimerTimer();
    EXPECT_FALSE(link.linked());
    EXPECT_FALSE(link.configDone());
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    EXPECT_FALSE(timer.active);
}

TEST_F(Protocol, EveryWayOfForgettingTheMeterStartsTheMissCountAfresh) {
    // The second round begins with the one miss left by the first. The resetLink inside linkUp
    // clears it, so three ticks again give a count of 2.
    for (const char* how : {"reset", "portLost"}) {
        linkUp();
        link.dataPollTimerTimer();
        link.dataPollTimerTimer();
        link.dataPollTimerTimer();
        ASSERT_EQ(link.missCount(), 2) << how;
        if (std::string(how) == "reset")
            link.resetLink();
        else
            link.portLost();
        EXPECT_EQ(link.missCount(), 0) << how;
        // Found again with a silent "C": the first unanswered one is one miss, not a loss.
        link.pktInterrogatePacket("4689\r\n");
        // With the old count of 2 kept, this tick would be the third miss and lose the meter that
        // was just found.
        link.dataPollTimerTimer();
        EXPECT_TRUE(link.meterFound()) << how;
        EXPECT_EQ(link.missCount(), 1) << how;
    }
}

// commState is the state expected after the error. The test brings it to commData beforehand, so
// commData here means unchanged.
struct ErrorCase {
    const char* text;
    std::uint8_t commState;
    int setupErrors;
};

class ErrorReplies : public Protocol, public ::testing::WithParamInterface<ErrorCase> {};

// The text is trimmed and compared whole, in either case: "sensors" is not "sensor". Even a text
// with no meaning of its own, such as "other", answers the request, so a meter that reports errors
// does not run up misses.
TEST_P(ErrorReplies, AnswerTheRequest) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 1,2");
    link.dataPollTimerTimer();
    ASSERT_TRUE(link.dataPending());
    link.pktErrorPacket(GetParam().text);
    EXPECT_EQ(state.commState, GetParam().commState);
    EXPECT_EQ(setupErrors, GetParam().setupErrors);
    EXPECT_FALSE(link.dataPending());
}

INSTANTIATE_TEST_SUITE_P(Protocol, ErrorReplies,
                         ::testing::Values(ErrorCase{"sensor", vrx::commNoSensor, 0},
                                           ErrorCase{"SENSOR", vrx::commNoSensor, 0},
                                           ErrorCase{" Sensor \r", vrx::commNoSensor, 0},
                                           ErrorCase{"sensors", vrx::commData, 0}, ErrorCase{"setup", vrx::commData, 1},
                                           ErrorCase{"SetUp\t", vrx::commData, 1},
                                           ErrorCase{"other", vrx::commData, 0}));

TEST_F(Protocol, ThreeUnansweredTicksLoseTheLink) {
    linkUp();
    link.dataPollTimerTimer();  // first "D"
    link.dataPollTimerTimer();  // miss 1
    link.dataPollTimerTimer();  // miss 2
    EXPECT_EQ(port.take(), "DDD");
    EXPECT_TRUE(link.linked());
    link.dataPollTimerTimer();  // miss 3: lost, nothing written
    EXPECT_EQ(port.take(), "");
    EXPECT_FALSE(link.linked());
    EXPECT_FALSE(link.meterFound());
    EXPECT_FALSE(link.dataPending());
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    EXPECT_TRUE(timer.active);
    link.dataPollTimerTimer();  // stops at the next tick
    EXPECT_FALSE(timer.active);

    // The meter answers again: the first data-mode tick finds nothing outstanding.
    link.resetLink();
    link.pktInterrogatePacket("4689\r\n");
    link.pktConfigPacket("DynRange=20");
    // Discards "I" and "C", so the check below sees the data request alone.
    port.take();
    link.dataPollTimerTimer();
    EXPECT_EQ(link.missCount(), 0);
    EXPECT_EQ(port.take(), "D");
    EXPECT_TRUE(link.linked());
}

// The count is cleared by the tick that finds its request answered, not by the reply itself, so it
// is read after the next tick. That tick sends a new "D", and " bad" leaves it outstanding for the
// miss at the end.
TEST_F(Protocol, AReplyBetweenTheSecondAndThirdMissResetsTheCount) {
    linkUp();
    link.dataPollTimerTimer();
    link.dataPollTimerTimer();
    link.dataPollTimerTimer();
    EXPECT_EQ(link.missCount(), 2);
    link.pktDataStringPacket(" 1,2");
    link.dataPollTimerTimer();
    EXPECT_EQ(link.missCount(), 0);
    EXPECT_TRUE(link.linked());
    // A reply that does not convert still counts as unanswered.
    link.pktDataStringPacket(" bad");
    link.dataPollTimerTimer();
    EXPECT_EQ(link.missCount(), 1);
}

TEST_F(Protocol, DataTickWithThePortClosedWritesNothingButStillCounts) {
    linkUp();
    port.open = false;
    // The request is marked outstanding although nothing could be written, so the following tick
    // has a miss to count, just as with a silent meter.
    link.dataPollTimerTimer();
    EXPECT_EQ(port.take(), "");
    EXPECT_TRUE(link.dataPending());
}

TEST_F(Protocol, PortLostDropsTheLinkAtOnce) {
    linkUp();
    link.dataPollTimerTimer();
    link.pktDataStringPacket(" 1,2");
    // Unlike resetLink, this sets commNoMeter and stops the timer by itself, without waiting for a
    // tick.
    link.portLost();
    EXPECT_EQ(state.commState, vrx::commNoMeter);
    EXPECT_FALSE(link.linked());
    EXPECT_FALSE(link.meterFound());
    EXPECT_FALSE(timer.active);
}

// Both parsers trim blanks and line ends and then want the whole text to be a number; one unread
// character makes them return false.
TEST(WireNumbers, TrimAndGrammar) {
    double d = -1;
    EXPECT_TRUE(vrx::parseWireDecimal(" \t+1.5e+3\r\n", d));
    EXPECT_EQ(d, 1500);
    EXPECT_TRUE(vrx::parseWireDecimal(".5", d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(vrx::parseWireDecimal("5.", d));
    EXPECT_EQ(d, 5);
    // Stricter than the C library's strtod, which accepts "inf", "nan" and "0x10" and stops at the
    // comma of "1,5" with 1. A number too large for a double is refused as well, so it cannot
    // become an infinite reading.
    for (const char* bad : {"", " ", ".", "1e", "1e+", "inf", "nan", "0x10", "1 2", "--1", "1e400", "1,5"})
        EXPECT_FALSE(vrx::parseWireDecimal(bad, d)) << bad;
    std::int32_t w = 0;
    // Leading zeros do not mean octal: "-0012" is -12.
    EXPECT_TRUE(vrx::parseWireWhole(" -0012 ", w));
    EXPECT_EQ(w, -12);
    // A whole number takes neither point nor exponent, and one with too many digits is refused
    // instead of wrapping round.
    for (const char* bad : {"", "+", "-", "1.0", "1e3", "12a", "99999999999999999999"})
        EXPECT_FALSE(vrx::parseWireWhole(bad, w)) << bad;
}

}  // namespace
