// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The reconnection schedule on a fake clock: when the device is looked for, when a network
// meter is tried, and that nothing is tried once the user has given up.

#include "link/ReconnectPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/FakeLink.h"

namespace {

using vrx::ReconnectPolicy;
using vrx::testing::FakeClock;
using vrx::testing::FakeTimer;

struct Reconnect : ::testing::Test {
    FakeClock clock;
    FakeTimer timer{clock};
    bool present = false;
    // What the next attempt does: nothing yet (a connection under way), fail or succeed.
    enum class Outcome { pending, fail, succeed } outcome = Outcome::fail;
    std::vector<std::int64_t> attemptsAt;
    ReconnectPolicy policy{timer, {[this] { return present; }, [this] { onAttempt(); }}};

    void onAttempt() {
        attemptsAt.push_back(clock.now());
        if (outcome == Outcome::fail) policy.attemptFailed();
        if (outcome == Outcome::succeed) policy.attemptSucceeded();
    }
    // Runs the clock millisecond by millisecond, ticking the policy whenever its timer is due.
    void run(std::int64_t ms) {
        for (std::int64_t end = clock.now() + ms; clock.now() < end;) {
            clock.advance(1);
            if (timer.takeTick()) policy.timerTick();
        }
    }
};

TEST_F(Reconnect, ADeviceIsLookedForOnceASecondAndOpenedWhenItIsBack) {
    policy.begin(false);
    run(5500);
    EXPECT_TRUE(attemptsAt.empty());  // absent: never tried
    present = true;
    outcome = Outcome::succeed;
    run(1000);
    ASSERT_EQ(attemptsAt.size(), 1u);
    EXPECT_EQ(attemptsAt[0], 6000);  // the first look after it came back
    EXPECT_FALSE(policy.active());
    EXPECT_FALSE(timer.isActive());
}

TEST_F(Reconnect, ADeviceThatIsThereButWillNotOpenIsTriedAgainEverySecond) {
    // A freshly plugged adapter whose permissions are not yet set, say.
    present = true;
    policy.begin(false);
    run(3000);
    EXPECT_EQ(attemptsAt, (std::vector<std::int64_t>{1000, 2000, 3000}));
    EXPECT_TRUE(policy.active());
}

TEST_F(Reconnect, ANetworkMeterIsTriedWithABackoffFromOneSecondToThirty) {
    policy.begin(true);
    run(200000);
    // The wait is counted from the failure; here failures are immediate.
    const std::vector<std::int64_t> expected{1000, 3000, 7000, 15000, 31000, 61000, 91000, 121000, 151000, 181000};
    EXPECT_EQ(attemptsAt, expected);
    EXPECT_EQ(policy.waitMs(), ReconnectPolicy::maxBackoffMs);
}

TEST_F(Reconnect, ANetworkAttemptUnderWayIsNotDoubledAndItsFailureStartsTheNextWait) {
    outcome = Outcome::pending;
    policy.begin(true);
    run(1000);
    ASSERT_EQ(attemptsAt.size(), 1u);
    run(10000);  // a connection that takes long to fail
    EXPECT_EQ(attemptsAt.size(), 1u);
    EXPECT_TRUE(policy.attempting());
    outcome = Outcome::fail;
    policy.attemptFailed();
    run(1999);
    EXPECT_EQ(attemptsAt.size(), 1u);
    run(1);
    EXPECT_EQ(attemptsAt.back(), 13000);
}

TEST_F(Reconnect, SuccessAfterFailuresStopsAndTheNextLossStartsAgainFromOneSecond) {
    policy.begin(true);
    run(7000);  // attempts at 1, 3 and 7 s
    outcome = Outcome::succeed;
    run(8000);  // the fourth, at 15 s, succeeds
    ASSERT_EQ(attemptsAt.size(), 4u);
    EXPECT_FALSE(policy.active());
    run(60000);
    EXPECT_EQ(attemptsAt.size(), 4u);
    outcome = Outcome::fail;
    policy.begin(true);
    run(1000);
    EXPECT_EQ(attemptsAt.back(), 76000);
}

TEST_F(Reconnect, BeginningAgainWhileWaitingKeepsOneScheduleFromItsStart) {
    // A second loss reported while the first is retried (or a retry started over).
    policy.begin(true);
    run(2500);  // tried at 1 s; the next wait, 2 s, runs
    ASSERT_EQ(attemptsAt.size(), 1u);
    policy.begin(true);
    EXPECT_EQ(policy.attempts(), 0);
    run(20000);
    // One schedule, from 1 s again: 3.5 s, 5.5 s, 9.5 s, 17.5 s after the start.
    EXPECT_EQ(attemptsAt, (std::vector<std::int64_t>{1000, 3500, 5500, 9500, 17500}));
    present = true;
    policy.begin(false);
    run(3000);
    EXPECT_EQ(attemptsAt.size(), 8u);  // once a second, not twice

    // Begun again while a connection is under way: that attempt is given up, and the new
    // schedule tries on its own.
    outcome = Outcome::pending;
    policy.begin(true);
    run(1000);
    ASSERT_TRUE(policy.attempting());
    policy.begin(true);
    EXPECT_FALSE(policy.attempting());
    run(1000);
    EXPECT_EQ(attemptsAt.size(), 10u);
}

TEST_F(Reconnect, StoppingEndsEveryAttemptAndALateResultIsIgnored) {
    outcome = Outcome::pending;
    policy.begin(true);
    run(1000);
    ASSERT_TRUE(policy.attempting());
    policy.stop();
    policy.attemptFailed();  // the connection under way failed after the user gave up
    EXPECT_FALSE(timer.isActive());
    present = true;
    run(100000);
    EXPECT_EQ(attemptsAt.size(), 1u);

    policy.begin(false);
    policy.stop();
    run(5000);
    EXPECT_EQ(attemptsAt.size(), 1u);
}

}  // namespace
