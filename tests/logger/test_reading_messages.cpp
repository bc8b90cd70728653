// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/ReadingMessages.h"

#include "display/Samples.h"
#include "logging/LogRecord.h"
#include "support/TestMeter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <map>
#include <set>
#include <string>

namespace {

using vrx::logger::readingJson;

double number(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

const char* const valueKeys[] = {"forward_w", "forward_dbm", "reflected_w", "reflected_dbm",
                                 "match_pct", "rho",         "vswr",        "return_loss_db"};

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
              "{\"time\":\"2003-11-05T14:07:41.250Z\",\"forward_w\":25.0,\"forward_dbm\":43.979,"
              "\"reflected_w\":1.0,\"reflected_dbm\":30.0,\"match_pct\":96.0,\"rho\":0.2,"
              "\"vswr\":1.5,\"return_loss_db\":-13.98,\"overrange\":false}");
}

TEST(ReadingJson, ValuesAreTheLogRecordsOwnWithAPeriod) {
    // Whatever the regional separator of the log, the message holds the same digits.
    vrx::RegionalSettings de;
    de.decimalSeparator = ",";
    const vrx::MeterSample cases[] = {sample(25, 1, 3), sample(0.0012345, 0.0000001, 3), sample(119, 20, 3),
                                      sample(7.5, 2, 1), sample(0, 0, 3)};
    for (const vrx::MeterSample& s : cases) {
        const nlohmann::json json = nlohmann::json::parse(readingJson(s));
        std::string record = vrx::logRecord(s, de);
        for (char& c : record)
            if (c == ',') c = ';';
        const vrx::LogValueFields fields = vrx::logValueFields(s, ".");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& f = fields[i];
            if (f.empty()) {
                EXPECT_TRUE(json[valueKeys[i]].is_null()) << valueKeys[i];
                continue;
            }
            // The number the log's digits say, to the last bit.
            EXPECT_EQ(json[valueKeys[i]].get<double>(), number(f)) << f << " in " << json;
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
    EXPECT_NE(fwdOnly.find("\"forward_w\":7.5,"), std::string::npos) << fwdOnly;
    for (const char* key : {"reflected_w", "reflected_dbm", "match_pct", "rho", "vswr", "return_loss_db"})
        EXPECT_NE(fwdOnly.find(std::string("\"") + key + "\":null"), std::string::npos) << key;
    // Above full scale lights "Overrange"; the reading is logged at its limit.
    const std::string over = readingJson(sample(101, 1, 3));
    EXPECT_NE(over.find("\"overrange\":true"), std::string::npos);
    EXPECT_NE(readingJson(sample(25, 13, 3)).find("\"overrange\":true"), std::string::npos);
    EXPECT_NE(readingJson(sample(500, 1, 3)).find("\"forward_w\":120.0,"), std::string::npos);
}

TEST(ReadingJson, OnStandardOutputTheMeterComesFirst) {
    const std::string json = readingJson(sample(25, 1, 3), "tx\"1");
    EXPECT_EQ(json.rfind("{\"meter\":\"tx\\\"1\",\"time\":", 0), 0u) << json;
    // Whatever a name holds comes back as it was.
    for (const char* name : {"a\\b\n\x01", "\xc3\xa9t\xc3\xa9"})
        EXPECT_EQ(nlohmann::json::parse(readingJson(sample(25, 1, 3), name))["meter"], name);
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

TEST(StateWord, EveryLinkState) {
    EXPECT_EQ(vrx::logger::stateWord(vrx::commNoMeter), "no_meter");
    EXPECT_EQ(vrx::logger::stateWord(vrx::commConfigured), "linked");
    EXPECT_EQ(vrx::logger::stateWord(vrx::commData), "linked");
    EXPECT_EQ(vrx::logger::stateWord(vrx::commNoSensor), "no_sensor");
}

TEST(Discovery, EveryEntityOnTheMetersTopicsWithItsDevice) {
    using vrx::logger::discoveryMessages;
    const auto messages = discoveryMessages("sites/hut1", "tx1", {"9.8.7", false, {2, 3}});
    std::set<std::string> topics;
    std::map<std::string, nlohmann::json> byKey;
    for (const auto& m : messages) {
        topics.insert(m.topic);
        const nlohmann::json j = nlohmann::json::parse(m.payload);
        // at() and value(): a key missing from a const document is a failure, not undefined.
        const std::string key = j.at("unique_id").get<std::string>().substr(std::string("vrx_sites_hut1_tx1_").size());
        byKey[key] = j;
        const std::string component = j.contains("payload_on") || j.value("device_class", "") == "problem" ||
                                              j.value("device_class", "") == "connectivity"
                                          ? "binary_sensor"
                                          : "sensor";
        EXPECT_EQ(m.topic, "homeassistant/" + component + "/vrx_sites_hut1_tx1/" + key + "/config");
        EXPECT_EQ(j.at("device"),
                  nlohmann::json::parse(R"({"identifiers":["vrx_sites_hut1_tx1"],"name":"VRX tx1",)"
                                        R"("manufacturer":"Varnel","model":"Model 4689","sw_version":"9.8.7"})"));
    }
    EXPECT_EQ(topics.size(), messages.size());
    const std::pair<const char*, const char*> sources[] = {
        {"forward_w", "sites/hut1/tx1/reading"}, {"overrange", "sites/hut1/tx1/reading"},
        {"no_sensor", "sites/hut1/tx1/state"},   {"link", "sites/hut1/tx1/state"},
        {"state", "sites/hut1/tx1/state"},       {"dropped", "sites/hut1/tx1/dropped"}};
    for (const auto& [key, topic] : sources) {
        ASSERT_EQ(byKey.count(key), 1u) << key;
        EXPECT_EQ(byKey[key]["state_topic"], topic) << key;
    }
    EXPECT_EQ(byKey["overrange"]["device_class"], "problem");
    EXPECT_EQ(byKey["no_sensor"]["device_class"], "problem");
    EXPECT_EQ(byKey["link"]["device_class"], "connectivity");
    EXPECT_EQ(byKey["state"]["options"], nlohmann::json::parse(R"(["linked","no_sensor","no_meter","offline"])"));
    EXPECT_EQ(byKey["dropped"]["entity_category"], "diagnostic");
    // The panel's decimals: the watts' as given, the others fixed.
    const std::pair<const char*, int> precision[] = {{"forward_w", 2},     {"reflected_w", 3}, {"forward_dbm", 2},
                                                     {"vswr", 3},          {"match_pct", 1},   {"rho", 3},
                                                     {"return_loss_db", 2}};
    for (const auto& [key, decimals] : precision) EXPECT_EQ(byKey[key]["suggested_display_precision"], decimals) << key;
    EXPECT_NE(byKey["return_loss_db"]["name"].get<std::string>().find("negative"), std::string::npos);
    EXPECT_FALSE(byKey.count("forward_w_max"));

    // Watt decimals not known yet: none suggested. The interval's figures add their sensors.
    const auto early = discoveryMessages("sites/hut1", "tx1", {"9.8.7", true, {}});
    EXPECT_EQ(early.size(), messages.size() + 7);
    for (const auto& m : early) {
        const nlohmann::json j = nlohmann::json::parse(m.payload);
        if (j.value("unit_of_measurement", "") == "W") {
            EXPECT_FALSE(j.contains("suggested_display_precision")) << m.topic;
        }
    }
    // Another site's meter of the same name is another device.
    EXPECT_NE(discoveryMessages("sites/hut2", "tx1", {})[0].topic, messages[0].topic);
    // A prefix that is no UTF-8 still gives JSON.
    for (const auto& m : discoveryMessages("s\xff\xfe", "tx1", {}))
        EXPECT_TRUE(nlohmann::json::accept(m.payload)) << m.payload;
}

TEST(Discovery, WhatTheSweepRemoves) {
    const auto own = vrx::logger::discoveryMessages("site", "tx1", {});
    std::set<std::string> current;
    for (const auto& m : own) current.insert(m.topic);
    const auto gone = vrx::logger::discoveryMessages("site", "tx9", {});
    const auto otherSite = vrx::logger::discoveryMessages("site/x", "tx9", {});
    const auto longer = vrx::logger::discoveryMessages("site", "tx1", {"", true, {}});
    struct Case {
        const char* what;
        std::string topic, payload;
        bool stale;
    };
    const Case cases[] = {
        {"a configured meter's", own[0].topic, own[0].payload, false},
        {"a meter that left", gone[0].topic, gone[0].payload, true},
        {"its state entity", gone.back().topic, gone.back().payload, true},
        {"an entity no longer made", longer[9].topic, longer[9].payload, true},
        {"another prefix's", otherSite[0].topic, otherSite[0].payload, false},
        {"not a logger's", "homeassistant/sensor/x/y/config",
         R"({"unique_id":"lamp_1","state_topic":"site/tx9/reading"})", false},
        {"not JSON", "homeassistant/sensor/x/y/config", "{\"unique_id\":\"vrx_", false},
        {"not an object", "homeassistant/sensor/x/y/config", "[1]", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrx::logger::isStaleDiscovery("site", c.topic, c.payload, current), c.stale) << c.what;
}

TEST(WattDecimals, ThePanelsForTheSensor) {
    // A 100 W sensor with a 10 W reflected range shows 2 and 3 decimals in W.
    EXPECT_EQ(vrx::logger::wattDecimals(sample(25, 1, 3)), (vrx::logger::WattDecimals{2, 3}));
    // Without reflected measurement the finest the panel shows.
    EXPECT_EQ(vrx::logger::wattDecimals(sample(25, 1, 1)), (vrx::logger::WattDecimals{3, -1}));
    vrx::MeterSample none = sample(25, 1, 3);
    none.commState = vrx::commNoSensor;
    EXPECT_EQ(vrx::logger::wattDecimals(none), vrx::logger::WattDecimals{});
}

}  // namespace
