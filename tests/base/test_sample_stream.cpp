// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The fan-out of samples: every subscriber in order, and a list that may change while a
// sample is being handed out, even from inside a nested publish.

#include "base/MeterSample.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vrx::MeterSample;
using vrx::SampleStream;

// Notes "name:utcMs" for each sample and then runs its action, if any.
struct Recorder : vrx::SampleSubscriber {
    Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void onSample(const MeterSample& s) override {
        log.push_back(name + ":" + std::to_string(s.utcMs));
        if (action) action(s);
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<void(const MeterSample&)> action;
};

MeterSample at(std::int64_t ms) {
    MeterSample s;
    s.utcMs = ms;
    return s;
}

class SampleStreamTest : public testing::Test {
protected:
    std::vector<std::string> log;
    Recorder a{"a", log}, b{"b", log}, c{"c", log};
    SampleStream stream;
};

TEST_F(SampleStreamTest, EverySubscriberGetsEachSampleInTheOrderTheyJoined) {
    stream.subscribe(b);
    stream.subscribe(a);
    stream.subscribe(b);  // once is enough
    stream.publish(at(1));
    stream.publish(at(2));
    EXPECT_EQ(log, (std::vector<std::string>{"b:1", "a:1", "b:2", "a:2"}));
    stream.unsubscribe(b);
    stream.unsubscribe(c);  // never subscribed: nothing happens
    stream.publish(at(3));
    EXPECT_EQ(log.back(), "a:3");
    EXPECT_EQ(stream.subscriberCount(), 1u);
}

TEST_F(SampleStreamTest, LeavingDuringAPublishStopsAtOnceAndJoiningWaitsForTheNextSample) {
    stream.subscribe(a);
    stream.subscribe(b);
    stream.subscribe(c);
    // a leaves itself and takes c with it; b joins the list again after them.
    a.action = [&](const MeterSample&) {
        stream.unsubscribe(a);
        stream.unsubscribe(c);
        stream.unsubscribe(b);
        stream.subscribe(b);
    };
    stream.publish(at(1));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));
    a.action = nullptr;
    stream.publish(at(2));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_EQ(stream.subscriberCount(), 1u);
}

TEST_F(SampleStreamTest, NestedPublishReachesEveryoneAndWhoLeftThereIsSkippedAfterwards) {
    stream.subscribe(a);
    stream.subscribe(b);
    stream.subscribe(c);
    // As a message box shown by a subscriber runs display ticks of its own: b publishes
    // again while the first sample is on its way, and c leaves during the inner one.
    b.action = [&](const MeterSample& s) {
        if (s.utcMs == 1) stream.publish(at(2));
    };
    c.action = [&](const MeterSample&) { stream.unsubscribe(c); };
    stream.publish(at(1));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "c:2"}));
    stream.publish(at(3));
    EXPECT_EQ(log.size(), 7u);
    EXPECT_EQ(log[5], "a:3");
    EXPECT_EQ(log[6], "b:3");
}

TEST_F(SampleStreamTest, ASubscriberThatThrowsLeavesTheStreamWorking) {
    stream.subscribe(a);
    stream.subscribe(b);
    a.action = [&](const MeterSample&) {
        stream.unsubscribe(b);
        throw std::runtime_error("disk gone");
    };
    EXPECT_THROW(stream.publish(at(1)), std::runtime_error);
    a.action = nullptr;
    // Out of the publish again: removals take effect and a removed subscriber can rejoin.
    stream.subscribe(b);
    stream.unsubscribe(a);
    stream.publish(at(2));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_EQ(stream.subscriberCount(), 1u);
}

}  // namespace
