// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/ReadingMessages.h"

#include "display/Samples.h"
#include "logging/LogRecord.h"
#include "support/TestMeter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using vrx::logger::readingJson;

vrx::MeterSample sample(double fwd, double rfl, std::uint16_t features, std::int64_t utcMs = 0) {
    vrx::LinkReadings r;
    r.fwdReading = fwd;
    r.rflReading = rfl;
    r.linked = true;
    return vrx::makeSample(vrx::SampleTime{utcMs, {}}, vrx::test::meter(features), r);
}

TEST(ReadingJson, TheWorkedRecord) {
    // 2003-11-05 14:07:41.250 UTC; 25 W forward, 1 W reflected: the log's worked example.
    EXPECT_EQ(readingJson(sample(25, 1, 3, 1068041261250)),
              "{\"time\":\"2003-11-05T14:07:41.250Z\",\"forward_w\":25.000000,\"forward_dbm\":43.979000,"
              "\"reflected_w\":1.000000,\"reflected_dbm\":30.000000,\"match_pct\":96.0,\"rho\":0.200,"
              "\"vswr\":1.500,\"return_loss_db\":-13.98,\"overrange\":false}");
}

TEST(ReadingJson, ValuesAreTheLogRecordsOwnWithAPeriod) {
    // Whatever the regional separator of the log, the message holds the same digits.
    vrx::RegionalSettings de;
    de.decimalSeparator = ",";
    const vrx::MeterSample cases[] = {sample(25, 1, 3), sample(0.0012345, 0.0000001, 3), sample(119, 20, 3),
                                      sample(7.5, 2, 1), sample(0, 0, 3)};
    for (const vrx::MeterSample& s : cases) {
        const std::string json = readingJson(s);
        std::string record = vrx::logRecord(s, de);
        for (char& c : record)
            if (c == ',') c = ';';
        const vrx::LogValueFields fields = vrx::logValueFields(s, ".");
        for (const std::string& f : fields) {
            if (f.empty()) continue;
            EXPECT_NE(json.find(":" + f + ","), std::string::npos) << f << " in " << json;
            std::string withComma = f;
            for (char& c : withComma)
                if (c == '.') c = ';';  // the comma, as replaced above
            EXPECT_NE(record.find(withComma), std::string::npos) << withComma << " in " << record;
        }
    }
}

TEST(ReadingJson, MissingFeaturesAndOverRange) {
    // Forward only: no reflected value, no match figure.
    const std::string fwdOnly = readingJson(sample(7.5, 2, 1));
    EXPECT_NE(fwdOnly.find("\"forward_w\":7.5000000,"), std::string::npos) << fwdOnly;
    for (const char* key : {"reflected_w", "reflected_dbm", "match_pct", "rho", "vswr", "return_loss_db"})
        EXPECT_NE(fwdOnly.find(std::string("\"") + key + "\":null"), std::string::npos) << key;
    // Above full scale lights "Overrange"; the reading is logged at its limit.
    const std::string over = readingJson(sample(101, 1, 3));
    EXPECT_NE(over.find("\"overrange\":true"), std::string::npos);
    EXPECT_NE(readingJson(sample(25, 13, 3)).find("\"overrange\":true"), std::string::npos);
    EXPECT_NE(readingJson(sample(500, 1, 3)).find("\"forward_w\":120.000000,"), std::string::npos);
}

TEST(ReadingJson, OnStandardOutputTheMeterComesFirst) {
    const std::string json = readingJson(sample(25, 1, 3), "tx\"1");
    EXPECT_EQ(json.rfind("{\"meter\":\"tx\\\"1\",\"time\":", 0), 0u) << json;
}

TEST(IsoUtcTime, Instants) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {1798761599999, "2026-12-31T23:59:59.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {4102444800000, "2100-01-01T00:00:00.000Z"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(vrx::logger::isoUtcTime(ms), text) << ms;
}

TEST(JsonString, Escapes) {
    EXPECT_EQ(vrx::logger::jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
    EXPECT_EQ(vrx::logger::jsonString("\xc3\xa9"), "\"\xc3\xa9\"");
}

TEST(StateWord, EveryLinkState) {
    EXPECT_EQ(vrx::logger::stateWord(vrx::commNoMeter), "no_meter");
    EXPECT_EQ(vrx::logger::stateWord(vrx::commConfigured), "linked");
    EXPECT_EQ(vrx::logger::stateWord(vrx::commData), "linked");
    EXPECT_EQ(vrx::logger::stateWord(vrx::commNoSensor), "no_sensor");
}

TEST(Discovery, OneConfigurationPerSensorOnTheMetersTopics) {
    const auto messages = vrx::logger::discoveryMessages("sites/hut1", "tx1");
    ASSERT_EQ(messages.size(), 8u);
    std::set<std::string> topics;
    for (const auto& m : messages) {
        topics.insert(m.topic);
        EXPECT_EQ(m.topic.rfind("homeassistant/sensor/vrx_sites_hut1_tx1/", 0), 0u) << m.topic;
        EXPECT_NE(m.payload.find("\"state_topic\":\"sites/hut1/tx1/reading\""), std::string::npos);
        EXPECT_NE(m.payload.find("\"availability_topic\":\"sites/hut1/tx1/state\""), std::string::npos);
        EXPECT_EQ(m.payload.front(), '{');
        EXPECT_EQ(m.payload.back(), '}');
    }
    EXPECT_EQ(topics.size(), messages.size());
    // Another site's meter of the same name is another device.
    EXPECT_NE(vrx::logger::discoveryMessages("sites/hut2", "tx1")[0].topic, messages[0].topic);
}

}  // namespace
