// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/LoggerSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vrx::logger::checkSettings;
using vrx::logger::MqttUrl;
using vrx::logger::parseMqttUrl;
using vrx::logger::RawSettings;
using vrx::logger::StdoutFormat;

RawSettings oneMeter(std::map<std::string, std::string> values = {{"csv", "/tmp"}}) {
    RawSettings raw;
    raw.meters = {{"hut1", "/dev/ttyUSB0"}};
    raw.values = std::move(values);
    return raw;
}

struct UrlCase {
    const char* text;
    bool tls;
    const char* user;
    const char* host;
    int port;
    const char* prefix;
};

TEST(MqttUrl, AcceptsTheForms) {
    const UrlCase cases[] = {
        {"mqtt://broker/site", false, "", "broker", 1883, "site"},
        {"mqtts://broker/site", true, "", "broker", 8883, "site"},
        {"mqtt://logger@10.0.0.5:1884/sites/hut1/", false, "logger", "10.0.0.5", 1884, "sites/hut1"},
        {"mqtts://u@[::1]:9000/p", true, "u", "::1", 9000, "p"},
        {"mqtt://[fe80::1]/p", false, "", "fe80::1", 1883, "p"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parseMqttUrl(c.text);
        ASSERT_TRUE(r.url) << r.error;
        EXPECT_EQ(r.url->tls, c.tls);
        EXPECT_EQ(r.url->user, c.user);
        EXPECT_EQ(r.url->host, c.host);
        EXPECT_EQ(r.url->port, c.port);
        EXPECT_EQ(r.url->prefix, c.prefix);
    }
}

TEST(MqttUrl, RefusesWithAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://broker/site", "mqtt:// or mqtts://"},
        {"mqtt://broker", "topic prefix"},
        {"mqtt://broker/", "topic prefix"},
        {"mqtt://broker/a/+/b", "'+', '#'"},
        {"mqtt://broker/a#", "'+', '#'"},
        {"mqtt://broker/a//b", "empty levels"},
        {"mqtt://broker:0/p", "1 to 65535"},
        {"mqtt://broker:65536/p", "1 to 65535"},
        {"mqtt://broker:x/p", "1 to 65535"},
        {"mqtt://broker:/p", "port after ':'"},
        {"mqtt:///p", "host is missing"},
        {"mqtt://bro ker/p", "host name"},
        {"mqtt://@broker/p", "user name"},
        {"mqtt://[::1/p", "closing ']'"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        const auto r = parseMqttUrl(text);
        EXPECT_FALSE(r.url);
        EXPECT_NE(r.error.find(why), std::string::npos) << r.error;
    }
}

TEST(MqttUrl, APasswordInTheUrlIsRefusedWithoutRepeatingIt) {
    const auto r = parseMqttUrl("mqtt://logger:hunter2@broker/site");
    EXPECT_FALSE(r.url);
    EXPECT_NE(r.error.find("VRX_MQTT_PASSWORD"), std::string::npos);
    EXPECT_EQ(r.error.find("hunter2"), std::string::npos);
    EXPECT_EQ(r.error.find("logger"), std::string::npos);
}

TEST(LoggerSettings, DefaultsAndEveryValue) {
    auto s = checkSettings(oneMeter(), false);
    ASSERT_TRUE(s.settings) << s.error;
    EXPECT_EQ(s.settings->intervalSeconds, 1);
    EXPECT_EQ(s.settings->mqttQueue, 10000u);
    EXPECT_EQ(s.settings->stdoutFormat, StdoutFormat::none);
    EXPECT_FALSE(s.settings->mqtt);

    s = checkSettings(oneMeter({{"interval", "3600"},
                                {"stdout", "jsonl"},
                                {"mqtt", "mqtts://me@b/p"},
                                {"mqtt-cafile", "/etc/ca.pem"},
                                {"mqtt-queue", "5"},
                                {"ha-discovery", "true"}}),
                      true);
    ASSERT_TRUE(s.settings) << s.error;
    EXPECT_EQ(s.settings->intervalSeconds, 3600);
    EXPECT_EQ(s.settings->stdoutFormat, StdoutFormat::jsonl);
    EXPECT_EQ(s.settings->mqtt->user, "me");
    EXPECT_EQ(s.settings->mqttCaFile, "/etc/ca.pem");
    EXPECT_EQ(s.settings->mqttQueue, 5u);
    EXPECT_TRUE(s.settings->haDiscovery);
}

TEST(LoggerSettings, BadValuesEachWithTheirReason) {
    struct Case {
        std::map<std::string, std::string> values;
        const char* why;
    };
    const Case cases[] = {
        {{{"csv", "/tmp"}, {"interval", "0"}}, "1 to 3600"},
        {{{"csv", "/tmp"}, {"interval", "3601"}}, "1 to 3600"},
        {{{"csv", "/tmp"}, {"interval", "1.5"}}, "1 to 3600"},
        {{{"csv", "/tmp"}, {"interval", "-1"}}, "1 to 3600"},
        {{{"csv", "/tmp"}, {"interval", ""}}, "1 to 3600"},
        {{{"stdout", "xml"}}, "csv or jsonl"},
        {{{"csv", ""}}, "--csv needs a folder"},
        {{}, "nothing to do"},
        {{{"mqtt", "mqtt://b/p"}, {"mqtt-queue", "0"}}, "--mqtt-queue"},
        {{{"mqtt", "mqtt://b/p"}, {"mqtt-queue", "1000001"}}, "--mqtt-queue"},
        {{{"csv", "/tmp"}, {"mqtt-queue", "5"}}, "--mqtt-queue needs --mqtt"},
        {{{"csv", "/tmp"}, {"ha-discovery", "true"}}, "--ha-discovery needs --mqtt"},
        {{{"csv", "/tmp"}, {"mqtt-password-file", "/p"}}, "needs --mqtt"},
        {{{"mqtt", "mqtt://b/p"}, {"mqtt-cafile", "/ca"}}, "mqtts://"},
        {{{"mqtt", "mqtt://b/p"}, {"ha-discovery", "maybe"}}, "true or false"},
        {{{"csv", "/tmp"}, {"colour", "red"}}, "unknown setting 'colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto s = checkSettings(oneMeter(c.values), false);
        EXPECT_FALSE(s.settings);
        EXPECT_NE(s.error.find(c.why), std::string::npos) << s.error;
    }
}

TEST(LoggerSettings, MetersNeedUsableNamesAndPorts) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> meters;
        const char* why;  // nullptr: accepted
    };
    const Case cases[] = {
        {{}, "no meter"},
        {{{"hut-1.tx_A", "/dev/ttyUSB0"}, {"b", "tcp://10.0.0.5:4000"}}, nullptr},
        {{{"a/b", "/dev/ttyUSB0"}}, "not usable"},
        {{{"a+", "/dev/ttyUSB0"}}, "not usable"},
        {{{"..", "/dev/ttyUSB0"}}, "not usable"},
        {{{".hidden", "/dev/ttyUSB0"}}, "not usable"},
        {{{"", "/dev/ttyUSB0"}}, "not usable"},
        {{{std::string(65, 'a'), "/dev/ttyUSB0"}}, "not usable"},
        {{{"a", "/dev/ttyUSB0"}, {"a", "/dev/ttyUSB1"}}, "given twice"},
        {{{"a", "/dev/ttyUSB0"}, {"b", "/dev/ttyUSB0"}}, "given twice"},
        {{{"a", ""}}, "port is empty"},
        {{{"a", "tcp://host"}}, "port number"},
        {{{"a", "tcp://:4000"}}, "host is missing"},
        {{{"a", "udp://host:4000"}}, "device path or tcp://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why ? c.why : "accepted");
        RawSettings raw;
        raw.meters = c.meters;
        raw.values = {{"csv", "/tmp"}};
        const auto s = checkSettings(raw, false);
        if (!c.why) {
            ASSERT_TRUE(s.settings) << s.error;
            ASSERT_EQ(s.settings->meters.size(), c.meters.size());
            EXPECT_EQ(s.settings->meters[1].port, "tcp://10.0.0.5:4000");
            continue;
        }
        EXPECT_FALSE(s.settings);
        EXPECT_NE(s.error.find(c.why), std::string::npos) << s.error;
    }
}

TEST(LoggerSettings, APasswordNeedsAUserInTheUrl) {
    auto s = checkSettings(oneMeter({{"mqtt", "mqtt://b/p"}}), true);
    EXPECT_FALSE(s.settings);
    EXPECT_NE(s.error.find("needs a user name"), std::string::npos);
    s = checkSettings(oneMeter({{"mqtt", "mqtt://me@b/p"}}), true);
    EXPECT_TRUE(s.settings) << s.error;
    // A password in the environment and no broker: nothing uses it.
    s = checkSettings(oneMeter(), true);
    EXPECT_TRUE(s.settings) << s.error;
}

TEST(LoggerSettings, TheCommandLineOverridesTheFile) {
    RawSettings file;
    file.meters = {{"a", "/dev/ttyUSB0"}, {"b", "/dev/ttyUSB1"}};
    file.values = {{"interval", "10"}, {"csv", "/var/log/vrx"}};
    RawSettings line;
    line.meters = {{"b", "/dev/ttyUSB7"}, {"c", "/dev/ttyUSB2"}};
    line.values = {{"interval", "2"}};
    const RawSettings merged = vrx::logger::overlay(file, line);
    const std::vector<std::pair<std::string, std::string>> meters{
        {"a", "/dev/ttyUSB0"}, {"b", "/dev/ttyUSB7"}, {"c", "/dev/ttyUSB2"}};
    EXPECT_EQ(merged.meters, meters);
    EXPECT_EQ(merged.values.at("interval"), "2");
    EXPECT_EQ(merged.values.at("csv"), "/var/log/vrx");
}

TEST(LoggerSettings, MeterArgumentSplitsAtTheFirstEquals) {
    std::string name, port;
    ASSERT_TRUE(vrx::logger::splitMeterArgument("tx=/dev/odd=name", name, port));
    EXPECT_EQ(name, "tx");
    EXPECT_EQ(port, "/dev/odd=name");
    EXPECT_FALSE(vrx::logger::splitMeterArgument("/dev/ttyUSB0", name, port));
}

TEST(LoggerSettings, PasswordIsTheFileFirstLine) {
    EXPECT_EQ(vrx::logger::passwordFromFile("s3cret\n"), "s3cret");
    EXPECT_EQ(vrx::logger::passwordFromFile("s3cret\r\nsecond line\n"), "s3cret");
    EXPECT_EQ(vrx::logger::passwordFromFile("with spaces kept  "), "with spaces kept  ");
    EXPECT_EQ(vrx::logger::passwordFromFile("\nnot the second"), "");
    EXPECT_EQ(vrx::logger::passwordFromFile(""), "");
}

}  // namespace
