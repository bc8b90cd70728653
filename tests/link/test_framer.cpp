// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Framer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using vrx::Detector;
using vrx::Framer;

using Packet = std::pair<Detector, std::string>;
using Packets = std::vector<Packet>;

// The start strings the cases below rely on: "4689" for I, a capital "C" for C, "D" or "d" for D,
// "ERR" in either case for E, "S" or "s" for S.
constexpr Detector I = Detector::pktInterrogate;
constexpr Detector C = Detector::pktConfig;
constexpr Detector D = Detector::pktData;
constexpr Detector E = Detector::pktError;
constexpr Detector S = Detector::pktSetup;

// A framer on a hand-driven clock that records what it delivers.
struct FramerFixture : ::testing::Test {
    // The framer reads this through its clock function, so a test moves time by changing it; the
    // framer notices at its next call.
    std::int64_t now = 1000;
    Framer framer{[this] { return now; }};
    Packets got;

    FramerFixture() {
        framer.setPacketHandler([this](Detector d, const std::string& t) { got.emplace_back(d, t); });
    }
};

// The whole list is compared, so a packet too many fails as well as a missing one. An empty list
// means that nothing may be delivered.
struct FramingCase {
    const char* name;
    std::string input;
    Packets expected;
};

// FramerFixture is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FramingRules : public FramerFixture, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingRules, DeliverExactlyTheseTexts) {
    framer.accept(GetParam().input);
    EXPECT_EQ(got, GetParam().expected);
}

// Start and end strings are cut off, except for an interrogation reply, which keeps both. Setup
// ends at CR, the others at CR LF. A byte that breaks a partial start string is tried again as a
// first byte: in "44689x" the second 4 breaks "46" but begins the "4689" that counts. The end
// string works alike: in "Ca=1\r\r\n" the first CR is followed by no LF and joins the body, and
// the second one ends it.
const FramingCase framingCases[] = {
    {"DataBodyKeepsTheBlankAfterD", "D 1.5,0.2\r\n", {{D, " 1.5,0.2"}}},
    {"SmallDIsData", "d 1.5,0.2\r\n", {{D, " 1.5,0.2"}}},
    {"EmptyDataBody", "D\r\n", {{D, ""}}},
    {"CapitalCIsConfig", "Cfwdfullscale=1.5\r\n", {{C, "fwdfullscale=1.5"}}},
    {"SmallCIsNotConfig", "cab=1\r\n", {}},
    {"InterrogationKeepsStartAndEnd", "4689 VRX 2.1\r\n", {{I, "4689 VRX 2.1\r\n"}}},
    {"ErrorEitherCaseLetterByLetter", "eRrSensor\r\n", {{E, "Sensor"}}},
    {"SetupEndsAtCrAndStrayLfIsDropped", "SGET,3,\"a\"\r\n", {{S, "GET,3,\"a\""}}},
    {"SmallSIsSetup", "sok\r", {{S, "ok"}}},
    {"StartStringsInsideABodyHaveNoEffect", "SGET,1,ERR D C 4689\r", {{S, "GET,1,ERR D C 4689"}}},
    {"CrLfInsideSetupBodyEndsAtTheCr", "S OK \r\n", {{S, " OK "}}},
    {"BrokenErrorPartialGivesWayToData", "ERD 1,2\r\n", {{D, " 1,2"}}},
    {"BrokenInterrogationResumesAfterFirstByte", "44689x\r\n", {{I, "4689x\r\n"}}},
    {"BrokenErrorResumesOnTheRepeat", "EERRsetup\r\n", {{E, "setup"}}},
    {"PartialInterrogationGivesWayToConfig", "468Cx=1\r\n", {{C, "x=1"}}},
    {"BytesBeforeTheStartStringAreConsumed",
     "\n\x01zz\xff"
     "D1,2\r\n",
     {{D, "1,2"}}},
    {"NoiseAloneGivesNothing", "\n\x01zz\xff\n", {}},
    {"LoneCrInsideCrLfBody", "Ca=1\r\r\n", {{C, "a=1\r"}}},
    {"DataLineInsideConfigBody", "Ca=1\rD2\r\n", {{C, "a=1\rD2"}}},
    {"PacketsInCompletionOrder",
     "D1,2\r\nCx=y\r\n4689\r\nERRsetup\r\nSOK\r",
     {{D, "1,2"}, {C, "x=y"}, {I, "4689\r\n"}, {E, "setup"}, {S, "OK"}}},
    {"EightBitBytesPassUnchanged", "SGET,1,\"\xb5\xff\"\r", {{S, "GET,1,\"\xb5\xff\""}}},
};

INSTANTIATE_TEST_SUITE_P(Framer, FramingRules, ::testing::ValuesIn(framingCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The same packets come out however the stream is cut into reads.
TEST(FramerSplitting, ArbitraryReadBoundariesGiveTheSamePackets) {
    // Whole packets mixed with beginnings, stray ends and noise, so that random joins also make
    // broken and repeated starts: "E" before "ERRsensor\r\n" gives "EERR", and "468" before "4"
    // breaks off an interrogation.
    const std::vector<std::string> pieces = {"4689 VRX\r\n",
                                             "Cfwdfullscale=100\r\n",
                                             "D 1.5,0.25\r\n",
                                             "d!\r\n",
                                             "ERRsensor\r\n",
                                             "SGET,4,\"x,y\",N,0,0,0,0,\"\",\"\",\"\",100,\"\",\"\"\r",
                                             "SOK\r",
                                             "\n",
                                             "E",
                                             "ER",
                                             "468",
                                             "4",
                                             "zz",
                                             "\r",
                                             "c",
                                             "C",
                                             "\xfe",
                                             "Cx\r\r\n",
                                             "D\r\n"};
    // The fixed seed gives the same streams on every run, so the round number in a failure message
    // is enough to find the stream again.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        const int n = 5 + static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) stream += pieces[rng() % pieces.size()];

        Packets whole;
        // The clock stands still for both framers, so no time-out can drop a packet in one and not
        // in the other.
        std::int64_t t = 0;
        Framer a([&] { return t; });
        a.setPacketHandler([&](Detector d, const std::string& s) { whole.emplace_back(d, s); });
        a.accept(stream);

        Packets split;
        Framer b([&] { return t; });
        b.setPacketHandler([&](Detector d, const std::string& s) { split.emplace_back(d, s); });
        for (std::size_t pos = 0; pos < stream.size();) {
            // Reads of 0 to 6 bytes, which can cut inside start strings, bodies and between CR and
            // LF. A length of 0 leaves pos where it is, and the loop just draws again.
            const std::size_t len = std::min<std::size_t>(stream.size() - pos, rng() % 7);
            b.accept(std::string_view(stream).substr(pos, len));  // empty reads included
            pos += len;
        }
        ASSERT_EQ(split, whole) << "round " << round;
    }
}

TEST_F(FramerFixture, DisabledDetectorsSeeNothingAndEnabledOnesStartOnNewBytes) {
    // A disabled detector must not hold the stream either: if the D before "ERRsetup" still began
    // a packet, the error reply would vanish into its body.
    framer.setEnabled(D, false);
    framer.accept("D1,2\r\nDERRsetup\r\n");
    EXPECT_EQ(got, (Packets{{E, "setup"}}));

    got.clear();
    framer.setEnabled(E, false);
    framer.accept("ER");
    framer.setEnabled(E, true);
    framer.accept("Rx\r\n");  // the "ER" before enabling does not count
    EXPECT_TRUE(got.empty());
    framer.setEnabled(D, true);
    framer.accept("D3,4\r\n");
    EXPECT_EQ(got, (Packets{{D, "3,4"}}));
}

TEST_F(FramerFixture, DisablingTheHolderDropsItsPacketAndFreesTheStream) {
    framer.accept("Cab");
    ASSERT_TRUE(framer.holding());
    // The begun "ab" goes with the detector. When C is enabled again, the late "=5" must not
    // complete the old line, while the data packet in between finds the stream free.
    framer.setEnabled(C, false);
    EXPECT_FALSE(framer.holding());
    framer.accept("c=1\r\nD1,2\r\n");
    framer.setEnabled(C, true);
    framer.accept("=5\r\n");
    EXPECT_EQ(got, (Packets{{D, "1,2"}}));
}

TEST_F(FramerFixture, FlushAndResetDropPartialsAndHeldPacketsButKeepFlags) {
    // Switched off before both calls: the "4689" line at the end yields nothing only if flush and
    // reset leave the flag alone.
    framer.setEnabled(I, false);
    framer.accept("ER");
    // With the partial "ER" forgotten, the "R" that follows completes no start string.
    framer.flush();
    framer.accept("Rx\r\n");
    framer.accept("Cab");
    framer.reset();
    framer.accept("=1\r\n4689\r\nD1,2\r\n");
    EXPECT_EQ(got, (Packets{{D, "1,2"}}));
    EXPECT_FALSE(framer.enabled(I));
}

TEST_F(FramerFixture, HeldPacketTimesOutAfterItsCaptureTimeAndTheDetectorRearms) {
    framer.accept("Cpartial");
    // The deadline counts from the start of the packet. One millisecond before it the packet is
    // still held; at the deadline itself it is dropped.
    ASSERT_EQ(framer.deadline(), now + vrx::lineCaptureTimeoutMs);
    now += vrx::lineCaptureTimeoutMs - 1;
    framer.checkTimeouts();
    EXPECT_TRUE(framer.holding());
    now += 1;
    framer.checkTimeouts();
    EXPECT_FALSE(framer.holding());
    EXPECT_FALSE(framer.deadline());
    framer.accept("=1\r\n");  // the rest of the stale line is no packet
    framer.accept("Cx=2\r\n");
    EXPECT_EQ(got, (Packets{{C, "x=2"}}));
}

TEST_F(FramerFixture, TimeOutIsAlsoSeenWhenTheNextBytesArrive) {
    framer.accept("Ssetup line without its CR");
    const auto deadline = framer.deadline();
    // Past the time a line may take, but the setup reply is still held, and " tail" does not move
    // its deadline: more bytes never buy a packet more time here.
    now += vrx::lineCaptureTimeoutMs;  // setup replies get much longer
    // Bytes that start no packet: only the setup reply begun above can still be held.
    framer.accept(" tail");
    EXPECT_TRUE(framer.holding());
    EXPECT_EQ(framer.deadline(), deadline);
    // Brings the clock exactly to the setup deadline, counted from the first byte. Nobody calls
    // checkTimeouts, so accept must look at the time before it frames; otherwise "D1,2" would end
    // up in the stale setup body.
    now += vrx::setupCaptureTimeoutMs - vrx::lineCaptureTimeoutMs;
    framer.accept("D1,2\r\n");  // arrives after the deadline: framed afresh
    EXPECT_EQ(got, (Packets{{D, "1,2"}}));
}

TEST_F(FramerFixture, OverlongBodyIsDroppedWholeAndItsLettersStartNothing) {
    framer.accept("C" + std::string(vrx::maxPacketBody, 'x') + "\r\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second.size(), vrx::maxPacketBody);

    got.clear();
    framer.accept("C");
    // 20 reads of 8193 bytes, 163860 in all, well past the limit. The framer has to keep skipping
    // until CR LF: the lone CRs end nothing, and no D may begin a data packet meanwhile.
    for (int k = 0; k < 20; ++k) framer.accept(std::string(8192, 'D') + "\r");
    framer.accept("\r\nD1,2\r\n");
    EXPECT_EQ(got, (Packets{{D, "1,2"}}));
}

// The body limit from both sides, for an end string of two bytes and of one: a body of
// exactly maxPacketBody bytes is a reply, one byte more is dropped whole. Either way the
// stream is free again for the next reply.
struct BodyLimitCase {
    // start and end are the strings around a body of bodySize bytes; delivered says whether that
    // body may come out.
    const char* name;
    Detector detector;
    std::string start;
    std::string end;
    std::size_t bodySize;
    bool delivered;
};

class BodyLimit : public FramerFixture, public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(BodyLimit, DeliversUpToTheLimitAndDropsBeyondIt) {
    const BodyLimitCase& c = GetParam();
    // The data reply sits in the same read, directly behind the end string, so it comes through
    // only if the stream is released at exactly that point.
    framer.accept(c.start + std::string(c.bodySize, 'x') + c.end + "D1,2\r\n");
    // Kinds and sizes: a failure then prints a few numbers, not 64 KiB of text.
    std::vector<std::pair<Detector, std::size_t>> seen;
    for (const auto& [d, text] : got) seen.emplace_back(d, text.size());
    std::vector<std::pair<Detector, std::size_t>> expected;
    if (c.delivered) expected.emplace_back(c.detector, c.bodySize);
    // Expected in every case: 3 is the length of "1,2".
    expected.emplace_back(D, 3);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(got.back().second, "1,2");
}

INSTANTIATE_TEST_SUITE_P(Framer, BodyLimit,
                         ::testing::Values(BodyLimitCase{"ConfigAtTheLimit", C, "C", "\r\n", vrx::maxPacketBody, true},
                                           BodyLimitCase{"ConfigOneOver", C, "C", "\r\n", vrx::maxPacketBody + 1,
                                                         false},
                                           BodyLimitCase{"SetupAtTheLimit", S, "S", "\r", vrx::maxPacketBody, true},
                                           BodyLimitCase{"SetupOneOver", S, "S", "\r", vrx::maxPacketBody + 1, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Handlers run while the framer is mid-read: what they do must apply to the bytes after
// their packet, in order.
TEST_F(FramerFixture, HandlerMayDisableFlushOrFeedWhileBytesAreStillWaiting) {
    framer.setPacketHandler([this](Detector d, const std::string& t) {
        got.emplace_back(d, t);
        if (t == "off") framer.setEnabled(D, false);
        if (t == "flush") framer.flush();
        if (t == "feed") framer.accept("D3,4\r\n");
    });
    // The handler switches D off while "D1,2" is already waiting in the same read. The data packet
    // is skipped, and the error reply behind it is still framed.
    framer.accept("Coff\r\nD1,2\r\nERRx\r\n");
    EXPECT_EQ(got, (Packets{{C, "off"}, {E, "x"}}));

    got.clear();
    framer.setEnabled(D, true);
    // A flush from the handler drops the rest of the read that is under way, "Cpart" included, so
    // the "ial" of the next read completes nothing.
    framer.accept("Cflush\r\nD1,2\r\nCpart");
    framer.accept("ial\r\n");
    EXPECT_EQ(got, (Packets{{C, "flush"}}));

    got.clear();
    // Bytes fed from inside the handler queue up behind the rest of the current read, hence "1,2"
    // before "3,4". Framing them at once would turn the stream's order around.
    framer.accept("Cfeed\r\nD1,2\r\n");
    EXPECT_EQ(got, (Packets{{C, "feed"}, {D, "1,2"}, {D, "3,4"}}));
}

TEST_F(FramerFixture, HandlerThatThrowsLeavesTheFramerUsable) {
    framer.setPacketHandler([this](Detector d, const std::string& t) {
        got.emplace_back(d, t);
        if (t == "boom") throw std::runtime_error("port closed");
    });
    // The exception passes out through accept, and the "D1,2" behind the throwing packet is given
    // up: it does not turn up at the next accept either.
    EXPECT_THROW(framer.accept("Cboom\r\nD1,2\r\n"), std::runtime_error);
    framer.accept("D5,6\r\n");
    EXPECT_EQ(got, (Packets{{C, "boom"}, {D, "5,6"}}));
}

}  // namespace
