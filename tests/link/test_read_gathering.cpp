// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Gathering a reply's bytes before the link sees them: when the adapter is told to read
// again, on a made-up clock, for replies the line delivers a byte every byte's time.
#include "link/ReadGathering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using vrx::ReadGathering;

constexpr double byteMs = ReadGathering::byteMs9600;

// A reply of `length` bytes whose first byte arrives at `start`, one byte every byteMs; the
// adapter is woken by its first byte and reads whenever the gathering says. Returns the
// read times, and when the reply was read whole.
struct Reading {
    std::vector<double> reads;
    double wholeAt = -1;
};

Reading readReply(ReadGathering& g, double start, std::size_t length) {
    auto arrived = [&](double t) {
        if (t < start) return std::size_t{0};
        return std::min(length, static_cast<std::size_t>(std::floor((t - start) / byteMs)) + 1);
    };
    Reading r;
    std::size_t taken = 0;
    double at = g.started(start, 'D', 1);
    for (int guard = 0; guard < 1000; ++guard) {
        r.reads.push_back(at);
        const std::size_t now = arrived(at);
        const auto next = g.read(at, now - taken, now == length);
        taken = now;
        if (!next) {
            r.wholeAt = at;
            break;
        }
        at = *next;
    }
    return r;
}

TEST(ReadGathering, AReplyOfTheLengthSeenBeforeIsReadOnceJustAfterItsLastByte) {
    ReadGathering g;
    const Reading first = readReply(g, 0, 18);  // no length known yet: looked at every checkMs
    EXPECT_GT(first.reads.size(), 5u);
    const double lastByte = 1000 + 17 * byteMs;
    const Reading second = readReply(g, 1000, 18);
    ASSERT_EQ(second.reads.size(), 1u);
    EXPECT_GE(second.wholeAt, lastByte);
    EXPECT_LE(second.wholeAt - lastByte, byteMs);
}

// The first read of a reply of a known length: once it is all in, at once (a short look
// later); else when its last byte is due, with half a byte's time for it to be in whole.
TEST(ReadGathering, TheFirstWaitAtItsBoundaries) {
    ReadGathering g;
    readReply(g, 0, 18);  // learns the length of replies that begin with 'D'
    EXPECT_DOUBLE_EQ(g.started(1000, 'D', 18), 1000 + ReadGathering::checkMs);
    g.read(1000 + ReadGathering::checkMs, 18, true);
    EXPECT_DOUBLE_EQ(g.started(2000, 'D', 17), 2000 + 1.5 * byteMs);
    g.read(2000 + 1.5 * byteMs, 18, true);
    EXPECT_DOUBLE_EQ(g.started(3000, 'D', 1), 3000 + 17.5 * byteMs);
}

struct LengthCase {
    const char* name;
    std::size_t before;
    std::size_t now;
    std::size_t mostReads;
};

class ReplyLengths : public testing::TestWithParam<LengthCase> {};

// A reply longer than the one before, or up to four bytes shorter, is read whole within 5 ms
// of its last byte (a byte is about 1 ms), in a few reads.
TEST_P(ReplyLengths, ReadWholeSoonAfterItsLastByte) {
    const LengthCase& c = GetParam();
    ReadGathering g;
    readReply(g, 0, c.before);
    const Reading r = readReply(g, 1000, c.now);
    ASSERT_GE(r.wholeAt, 0) << c.name;
    const double lastByte = 1000 + static_cast<double>(c.now - 1) * byteMs;
    EXPECT_GE(r.wholeAt, lastByte) << c.name;
    EXPECT_LE(r.wholeAt - lastByte, 5.0) << c.name;
    EXPECT_LE(r.reads.size(), c.mostReads) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplyLengths,
                         testing::Values(LengthCase{"Same", 18, 18, 1}, LengthCase{"TwoLonger", 18, 20, 3},
                                         LengthCase{"FourShorter", 18, 14, 1}, LengthCase{"MuchLonger", 18, 90, 40}),
                         [](const testing::TestParamInfo<LengthCase>& p) { return std::string(p.param.name); });

// One far shorter than the last of its kind waits for the bytes it lacks: it is read when the
// last one would have ended.
TEST(ReadGathering, AFarShorterReplyIsReadWhenTheLastOneWouldHaveEnded) {
    ReadGathering g;
    readReply(g, 0, 18);
    const Reading r = readReply(g, 1000, 1);
    ASSERT_EQ(r.reads.size(), 1u);
    EXPECT_LE(r.wholeAt - 1000, 18 * byteMs);
}

TEST(ReadGathering, ALongReplyIsLookedAtAgainAtLeastEveryFortyMilliseconds) {
    ReadGathering g;
    readReply(g, 0, 200);
    // The same first byte, but a short reply this time: read by the longest wait at most.
    const double at = g.started(5000, 'D', 1);
    EXPECT_LE(at - 5000, ReadGathering::longestWaitMs);
}

TEST(ReadGathering, LengthsAreKeptPerFirstByteAndAResetEndsTheBurst) {
    ReadGathering g;
    readReply(g, 0, 18);
    EXPECT_DOUBLE_EQ(g.started(1000, 'S', 1), 1000 + ReadGathering::checkMs);  // no 'S' seen yet
    EXPECT_TRUE(g.gathering());
    g.reset();
    EXPECT_FALSE(g.gathering());
    EXPECT_FALSE(g.read(1002, 5, false));
}

}  // namespace
