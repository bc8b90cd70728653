// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/Outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vrx::logger::Outbox;
using vrx::logger::OutMessage;

OutMessage reading(int n) { return {"p/m/reading", std::to_string(n), false}; }

// Everything the outbox hands over now, as payloads.
std::vector<std::string> drain(Outbox& box) {
    std::vector<std::string> out;
    while (auto m = box.next()) out.push_back(m->payload);
    return out;
}

TEST(Outbox, HoldsEverythingWhileDisconnectedAndSendsInOrder) {
    Outbox box(5, 100);
    for (int i = 1; i <= 5; ++i) box.pushReading(reading(i));
    EXPECT_FALSE(box.next());
    box.connected();
    EXPECT_EQ(drain(box), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(box.dropped(), 0u);
}

TEST(Outbox, AFullQueueDropsExactlyTheOldest) {
    Outbox box(5, 100);
    for (int i = 1; i <= 12; ++i) box.pushReading(reading(i));
    EXPECT_EQ(box.waiting(), 5u);
    EXPECT_EQ(box.dropped(), 7u);
    EXPECT_EQ(box.takeNewlyDropped(), 7u);
    EXPECT_EQ(box.takeNewlyDropped(), 0u);
    box.pushReading(reading(13));
    EXPECT_EQ(box.takeNewlyDropped(), 1u);
    EXPECT_EQ(box.dropped(), 8u);
    box.connected();
    EXPECT_EQ(drain(box), (std::vector<std::string>{"9", "10", "11", "12", "13"}));
}

TEST(Outbox, TheWindowLimitsWhatIsUnacknowledged) {
    Outbox box(100, 3);
    box.connected();
    for (int i = 1; i <= 5; ++i) box.pushReading(reading(i));
    EXPECT_EQ(drain(box), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(box.inFlight(), 3u);
    box.acknowledged();
    EXPECT_EQ(drain(box), (std::vector<std::string>{"4"}));
    box.acknowledged();
    box.acknowledged();
    box.acknowledged();
    box.acknowledged();  // one too many changes nothing
    EXPECT_EQ(box.inFlight(), 0u);
    EXPECT_EQ(drain(box), (std::vector<std::string>{"5"}));
}

TEST(Outbox, AfterAReconnectionTheQueueFollowsWhatWasInFlight) {
    // What was handed over before the loss is the client's to resend; the queue resumes
    // behind it once those are acknowledged.
    Outbox box(100, 2);
    box.connected();
    for (int i = 1; i <= 4; ++i) box.pushReading(reading(i));
    EXPECT_EQ(drain(box), (std::vector<std::string>{"1", "2"}));
    box.disconnected();
    box.pushReading(reading(5));
    EXPECT_FALSE(box.next());
    box.connected();
    EXPECT_FALSE(box.next());  // 1 and 2 still unacknowledged
    box.acknowledged();
    box.acknowledged();
    EXPECT_EQ(drain(box), (std::vector<std::string>{"3", "4"}));
}

TEST(Outbox, RetainedValuesKeepOnlyTheLatestAndGoFirst) {
    Outbox box(100, 100);
    box.pushReading(reading(1));
    box.setLatest({"p/m/state", "linked", true});
    box.setLatest({"p/m/dropped", "3", true});
    box.setLatest({"p/m/state", "no_meter", true});
    box.connected();
    std::vector<std::string> topics;
    std::vector<std::string> payloads;
    while (auto m = box.next()) {
        topics.push_back(m->topic);
        payloads.push_back(m->payload);
    }
    EXPECT_EQ(topics, (std::vector<std::string>{"p/m/state", "p/m/dropped", "p/m/reading"}));
    EXPECT_EQ(payloads, (std::vector<std::string>{"no_meter", "3", "1"}));
    // Retained values never count as dropped readings.
    EXPECT_EQ(box.dropped(), 0u);
}

}  // namespace
