// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The soak's checks on small fixtures: a check that lets a fault through makes the hour's
// run worthless.

#include "SoakCheck.h"

#include <gtest/gtest.h>

namespace {

using namespace vrx::logger::soak;

TEST(SoakCheck, SentReadingsAreTheDataRepliesOfTheReplyLog) {
    const std::vector<std::string> log = {
        "1000 D 50.1234,0.7500\\r",
        "1010 4689 VRX simulator 1.0\\r",
        "1020 CfwdFullScale=100\\r",
        "1030 ERRsensor\\r",
        "1040 #$%0,1.5 D 12.0000,0.2000\\r",  // noise before the reply
        "1050 D!3.0000,0.1000\\r",
        "1060 \\x01D\\xFF\\r",   // garbage of any byte
        "1070 D 1.0000,2.0000",  // no CR: not a reply
        "1080 D 1.0000,2.00x0\\r",
        "x D 1.0000,2.0000\\r",
        "1090 D 7.0000,0.3000\\q",
    };
    const std::vector<SentReading> r = sentReadings(log);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].utcMs, 1000);
    EXPECT_EQ(r[0].fwd, 50.1234);
    EXPECT_EQ(r[0].rfl, 0.75);
    EXPECT_EQ(r[1].utcMs, 1040);
    EXPECT_EQ(r[1].fwd, 12.0);
    EXPECT_EQ(r[2].utcMs, 1050);
    EXPECT_EQ(r[2].rfl, 0.1);
}

TEST(SoakCheck, ARecordComesFromTheLatestReplyOrOneBesideIt) {
    const std::vector<SentReading> sent = {{1000, 1, 0}, {1500, 2, 0}, {2000, 3, 0}, {2030, 4, 0}, {2500, 5, 0}};
    const struct {
        std::int64_t at;
        double fwd;
        Source source;
    } cases[] = {
        {2010, 3, Source::latest}, {2010, 2, Source::earlier}, {2010, 4, Source::later},
        {2010, 1, Source::none},  // two replies old
        {2010, 5, Source::none},  // left well after the record
        {1999, 3, Source::later},  {999, 1, Source::later},    {900, 1, Source::none},
        {3000, 5, Source::latest}, {3000, 7, Source::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " " + std::to_string(c.fwd));
        EXPECT_EQ(sourceOf(
                      c.at, sent, [&](const SentReading& r) { return r.fwd == c.fwd; }, 50),
                  c.source);
    }
}

TEST(SoakCheck, OnlyAnOutageExplainsAPauseInTheRecords) {
    const std::vector<Outage> outages = {{10000, 15000}, {30000, 30000}};
    const std::vector<std::int64_t> times = {
        1000,  2000,  2900, 4500,  // 1.6 s: within the bound
        7000,                      // 2.5 s with no outage
        9000,  17000,              // the outage
        18000, 24000,              // starts before the outage's end plus 5 s
        25000, 31000,              // around an instant outage
        36000, 41000,              // 1 s after its settling: unexplained
    };
    using Gap = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(unexplainedGaps(times, outages, 2000, 5000), (std::vector<Gap>{{4500, 7000}, {36000, 41000}}));
    EXPECT_TRUE(unexplainedGaps(times, outages, 8000, 5000).empty());
}

std::string message(int second) {
    return "{\"time\":\"2026-12-21T23:00:0" + std::to_string(second) + ".250Z\",\"forward_w\":25.0}";
}

TEST(SoakCheck, TheSequenceTellsRedeliveriesFromRepeatsAndDisorder) {
    EXPECT_EQ(messageTime(message(1)), 1797894001250);
    const Sequence clean = checkSequence({{message(1), 1}, {message(2), 1}, {message(2), 2}, {message(3), 2}});
    EXPECT_EQ(clean.firsts, (std::vector<std::string>{message(1), message(2), message(3)}));
    EXPECT_EQ(clean.redelivered, 1u);
    EXPECT_EQ(clean.repeatedInSession, 0u);
    EXPECT_EQ(clean.outOfOrder, 0u);

    const Sequence bad = checkSequence({{message(1), 1}, {message(3), 1}, {message(2), 1}, {message(3), 1}});
    EXPECT_EQ(bad.repeatedInSession, 1u);
    EXPECT_EQ(bad.outOfOrder, 1u);
    EXPECT_EQ(bad.redelivered, 0u);
}

TEST(SoakCheck, ALogFileIsItsHeaderAndWholeRecords) {
    const std::string header = "Date, Time, Fwd W";
    const std::string record = "12/21/2026,23:00:01,25.000000,43.979400,1.000000,30.000000,96.0,0.200,1.500,-13.98";
    const LogFileShape whole = logFileShape(header + "\r\n" + record + "\r\n" + record + "\r\n");
    EXPECT_EQ(whole.header, header);
    EXPECT_EQ(whole.records, (std::vector<std::string>{record, record}));
    EXPECT_EQ(whole.torn, 0u);
    for (const std::string& text : {
             header + "\r\n" + record + "\r\n" + record.substr(0, 30),                    // cut short
             header + "\r\n" + record + "\n" + record + "\r\n",                           // bare LF
             header + "\r\n" + record.substr(0, 20) + record + "\r\n" + record + "\r\n",  // torn and glued
             header + "\r\n" + record + "\r\r\n" + record + "\r\n",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(logFileShape(text).torn, 1u);
        EXPECT_EQ(logFileShape(text).records.size(), 1u);
    }
}

}  // namespace
