// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The display tick's schedule against the data replies, on a made-up clock: a poll timer of
// its own phase answered after a reply time, and a tick that runs whenever it is due. Every
// case checks that no two ticks come closer than 250 ms or further apart than 750 ms, and
// that once replies come, each tick comes right after the reply of its poll.
#include "display/TickPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vrx::TickPhase;

// When the meter answers: the poll times at which replies come back (in ms), and how long
// each reply takes to arrive.
struct Polling {
    std::int64_t from;          // the poll timer (re)starts here: first poll a period later
    std::int64_t until;         // no replies from here on (link lost, "!", editor)
    std::int64_t replyMs;       // from the poll to the reply's last byte
    std::int64_t jitterMs = 0;  // replies by turns this much early, on time and late
};

struct Schedule {
    std::vector<std::int64_t> ticks;
    std::vector<std::int64_t> replies;
};

// Runs ticks and replies in time order until `end`.
Schedule simulate(const std::vector<Polling>& polling, std::int64_t tickStart, std::int64_t end) {
    std::vector<std::int64_t> replies;
    for (const Polling& p : polling)
        for (std::int64_t poll = p.from + TickPhase::periodMs, n = 0; poll < p.until; poll += TickPhase::periodMs, ++n)
            replies.push_back(poll + p.replyMs + (n % 3 - 1) * p.jitterMs);
    std::sort(replies.begin(), replies.end());
    TickPhase phase;
    phase.restarted(tickStart);
    Schedule run{{}, replies};
    std::size_t r = 0;
    while (true) {
        const std::int64_t tick = phase.nextTick();
        if (r < replies.size() && replies[r] <= tick) {
            phase.replyArrived(replies[r++]);
            continue;
        }
        if (tick >= end) break;
        run.ticks.push_back(tick);
        phase.ticked(tick);
    }
    return run;
}

void expectNoTickSkippedOrDoubled(const Schedule& run, const std::string& name) {
    for (std::size_t i = 1; i < run.ticks.size(); ++i) {
        const std::int64_t gap = run.ticks[i] - run.ticks[i - 1];
        EXPECT_GE(gap, TickPhase::periodMs / 2) << name << ": tick " << i << " at " << run.ticks[i];
        EXPECT_LT(gap, TickPhase::periodMs * 3 / 2) << name << ": tick " << i << " at " << run.ticks[i];
    }
}

// How old the newest reading is at each tick in [from, to): -1 when none has come since `from`.
std::vector<std::int64_t> ageAtTicks(const Schedule& run, std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> ages;
    for (std::int64_t t : run.ticks) {
        if (t < from || t >= to) continue;
        std::int64_t newest = -1;
        for (std::int64_t r : run.replies)
            if (r >= from && r <= t) newest = r;
        ages.push_back(newest < 0 ? -1 : t - newest);
    }
    return ages;
}

struct PhaseCase {
    const char* name;
    std::vector<Polling> polling;
    // Windows of steady polling in which, after the first two ticks, every tick comes at
    // the reply it shows.
    std::vector<std::pair<std::int64_t, std::int64_t>> steady;
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class TickPhases : public testing::TestWithParam<PhaseCase> {};

TEST_P(TickPhases, TicksFollowTheRepliesAndNoneIsSkippedOrDoubled) {
    const PhaseCase& c = GetParam();
    const Schedule run = simulate(c.polling, 0, 30000);
    expectNoTickSkippedOrDoubled(run, c.name);
    // A period on average: the ticks keep their cadence.
    EXPECT_NEAR(static_cast<double>(run.ticks.size()), 60.0, 1.0) << c.name;
    for (const auto& [from, to] : c.steady) {
        const auto ages = ageAtTicks(run, from, to);
        ASSERT_GT(ages.size(), 3u) << c.name;
        for (std::size_t i = 2; i < ages.size(); ++i)
            EXPECT_EQ(ages[i], 0) << c.name << ": tick " << i << " after " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, TickPhases,
    testing::Values(
        // Link-up at every part of the tick: the first tick after the first reply may come early
        // or late, by less than half a period.
        PhaseCase{"LinkUpJustAfterATick", {{1003, 30000, 21}}, {{1003, 30000}}},
        PhaseCase{"LinkUpMidTick", {{1250, 30000, 21}}, {{1250, 30000}}},
        PhaseCase{"LinkUpJustBeforeATick", {{1479, 30000, 21}}, {{1479, 30000}}},
        PhaseCase{"ReplyDueJustAfterTheTick", {{1485, 30000, 21}}, {{1485, 30000}}},
        PhaseCase{"SlowMeter", {{1100, 30000, 180}}, {{1100, 30000}}},
        // Replies up to 8 ms later than the one before: each still has its tick.
        PhaseCase{"JitteryMeter", {{1100, 30000, 21, 4}}, {{1100, 30000}}},
        // A "!": the configuration is read again (no data replies for a while), then polling
        // restarts at a phase of its own.
        PhaseCase{"BangRefresh", {{1100, 8000, 21}, {8333, 30000, 21}}, {{1100, 8000}, {8333, 30000}}},
        // The meter lost (no replies for 1.5 s and more) and found again at another phase.
        PhaseCase{"LostAndFound", {{1100, 9000, 21}, {14777, 30000, 21}}, {{1100, 9000}, {14777, 30000}}},
        // Two polls in a row answered late, then on time again.
        PhaseCase{"LateReplies", {{1100, 10000, 21}, {9500, 10500, 400}, {10500, 30000, 21}}, {{11000, 30000}}}),
    [](const testing::TestParamInfo<PhaseCase>& p) { return std::string(p.param.name); });

TEST(TickPhase, WithoutRepliesTheTickKeepsItsPeriod) {
    const Schedule run = simulate({}, 0, 5001);
    ASSERT_EQ(run.ticks.size(), 10u);
    for (std::size_t i = 0; i < run.ticks.size(); ++i)
        EXPECT_EQ(run.ticks[i], static_cast<std::int64_t>(500 * (i + 1)));
}

TEST(TickPhase, AReplyWhoseTickHasPassedMovesNothing) {
    TickPhase phase;
    EXPECT_EQ(phase.ticked(1000), 1500);
    EXPECT_EQ(phase.replyArrived(1200), 1710);  // a tick at 1200 would come too soon
    EXPECT_EQ(phase.replyArrived(1735), 1735);
    // The tick due at 1735 is overdue (the event loop was busy) when the next reply is
    // handled: the window for the tick after 1000 has passed.
    EXPECT_EQ(phase.replyArrived(1750), 1735);
}

// After a tick at 1000 the next may lie from 1250 up to, not including, 1750: a reply before
// 1250 sets the tick after the next reply, one from 1750 on belongs to a tick that has passed.
TEST(TickPhase, TheWindowForTheNextTickAtItsEdges) {
    const std::pair<std::int64_t, std::int64_t> replies[] = {{1001, 1511}, {1239, 1749}, {1249, 1749},
                                                             {1250, 1250}, {1749, 1749}, {1750, 1500}};
    for (const auto& [reply, next] : replies) {
        TickPhase phase;
        phase.ticked(1000);
        EXPECT_EQ(phase.replyArrived(reply), next) << reply;
    }
}

// A reply's tick waits a little longer for the next reply; a tick without one keeps the period.
TEST(TickPhase, AfterAReplysTickTheNextReplyMayBeLate) {
    TickPhase phase;
    phase.ticked(1000);
    EXPECT_EQ(phase.replyArrived(1300), 1300);
    EXPECT_EQ(phase.ticked(1300), 1300 + TickPhase::periodMs + TickPhase::replySlackMs);
    EXPECT_EQ(phase.replyArrived(1805), 1805);
    EXPECT_EQ(phase.ticked(1805), 2315);
    EXPECT_EQ(phase.ticked(2315), 2815);  // no reply came
}

TEST(TickPhase, RestartBeginsAFullPeriod) {
    TickPhase phase;
    phase.ticked(1000);
    phase.replyArrived(1300);
    EXPECT_EQ(phase.restarted(60000), 60500);
    EXPECT_EQ(phase.replyArrived(60020), 60530);
}

}  // namespace
