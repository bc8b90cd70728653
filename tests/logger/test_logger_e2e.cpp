// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// vrx-logger end to end: the program as a child process against simulated meters on
// pseudo-terminals and a real mosquitto broker. Every expected log line and message is made
// by the program's own logging code from the time the message carries, with the meter state
// the link reaches against the same simulated meter.

#include "LoggerRig.h"
#include "SoakCheck.h"

#include "display/QtRegional.h"
#include "display/Samples.h"
#include "logger/ReadingMessages.h"
#include "logging/LogRecord.h"
#include "support/VirtualWire.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vrx::logger::test;

struct SimMeter {
    const char* name;
    double fwd;
    double rfl;
};
constexpr SimMeter fourMeters[] = {{"m1", 25, 1}, {"m2", 50, 2.5}, {"m3", 10, 0.4}, {"m4", 80, 6}};

using vrx::logger::soak::messageTime;

// The messages with repeats of earlier ones left out: QoS 1 delivers at least once, and a
// message the broker took just before it stopped may come again after the restart.
std::vector<std::string> firstOccurrences(const std::vector<std::string>& messages) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& m : messages)
        if (seen.insert(m).second) out.push_back(m);
    return out;
}

std::vector<std::string> records(const std::string& csv) {
    std::vector<std::string> lines = fileLines(csv);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// Each message rebuilt from its own time by the logging code equals itself, and the log line
// made the same way equals the CSV's record at that place.
void expectMessagesAreTheRecords(const std::vector<std::string>& messages, const std::vector<std::string>& csv,
                                 const Linked& meter) {
    ASSERT_EQ(messages.size(), csv.size());
    const vrx::RegionalSettings regional = cSettings();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const vrx::MeterSample s = sampleAt(meter, messageTime(messages[i]));
        EXPECT_EQ(vrx::logger::readingJson(s), messages[i]) << i;
        EXPECT_EQ(vrx::logRecord(s, regional), csv[i]) << i;
    }
}

std::string topic(const std::string& meter, const char* what) { return "site/" + meter + "/" + what; }

std::string mqttUrl(const Rig& rig) { return "mqtt://127.0.0.1:" + std::to_string(rig.brokerPort()) + "/site"; }

std::size_t countOf(const Subscriber& sub, const std::string& t) { return sub.payloads(t).size(); }

class LoggerE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// All four on the main loop, and each on a loop of its own (three on threads).
class FourMeters : public LoggerE2E, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Loops, FourMeters, ::testing::Values("", "VRX_LOGGER_METERS_PER_LOOP=1"));

TEST_P(FourMeters, LogAndPublishTheSameRecords) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    ASSERT_TRUE(waitFor([&] { return sub.connected(); }));
    std::vector<std::string> args{"--csv", rig.dir(), "--mqtt", mqttUrl(rig), "--interval", "1", "--ha-discovery"};
    for (const SimMeter& m : fourMeters) {
        args.push_back("--meter");
        args.push_back(std::string(m.name) + "=" + rig.addSim(m.name, m.fwd, m.rfl));
    }
    std::vector<std::string> env;
    if (*GetParam()) env.push_back(GetParam());
    rig.startLogger(args, env);
    for (const SimMeter& m : fourMeters) {
        ASSERT_TRUE(waitFor([&] { return countOf(sub, topic(m.name, "reading")) >= 4; }, 30000)) << rig.loggerErr();
        EXPECT_EQ(sub.lastPayload(topic(m.name, "state")), "linked");
    }
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);

    for (const SimMeter& m : fourMeters) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic(m.name, "state")) == "offline"; }));
        const std::string csv = rig.dir() + "/" + m.name + ".csv";
        const std::vector<std::string> lines = fileLines(csv);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], vrx::logHeader);
        const std::string text = readFile(csv);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        expectMessagesAreTheRecords(sub.payloads(topic(m.name, "reading")), records(csv), linkedMeter(m.fwd, m.rfl));
    }
    // A newcomer gets the retained state, and the discovery configurations.
    Subscriber late(rig.brokerPort(), "late", {}, {}, false);
    ASSERT_TRUE(waitFor([&] { return late.lastPayload(topic("m3", "state")) == "offline"; }));
    const Linked m3 = linkedMeter(10, 0.4);
    const vrx::logger::DiscoveryOptions o{VRX_VERSION, false, vrx::logger::wattDecimals(sampleAt(m3, 0))};
    for (const auto& d : vrx::logger::discoveryMessages("site", "m3", o))
        ASSERT_TRUE(waitFor([&] { return late.lastPayload(d.topic) == d.payload; })) << d.topic;
    for (const Received& r : late.messages()) {
        if (r.topic == topic("m3", "state")) {
            EXPECT_TRUE(r.retained);
        }
    }
    EXPECT_EQ(rig.loggerErr(), "");
}

TEST_F(LoggerE2E, TheBrokerSendsTheLastWillWhenTheLoggerIsKilled) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    rig.startLogger({"--meter", "m1=" + rig.addSim("m1", 25, 1), "--mqtt", mqttUrl(rig)});
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "linked"; }, 30000)) << rig.loggerErr();
    rig.logger().signal(SIGKILL);
    rig.logger().wait();
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "offline"; }));
    Subscriber late(rig.brokerPort(), "late", {}, {}, false);
    ASSERT_TRUE(waitFor([&] { return late.lastPayload(topic("m1", "state")) == "offline"; }));
}

TEST_F(LoggerE2E, AfterTheWillTheStateIsPublishedAgainOnTheNewConnection) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    rig.startLogger({"--meter", "m1=" + rig.addSim("m1", 25, 1), "--mqtt", mqttUrl(rig)});
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "linked"; }, 30000)) << rig.loggerErr();
    // The connection dropped without a word and the broker sent the will ("offline",
    // retained) while the logger kept its meter linked; then the broker restarts.
    Child will({"/usr/bin/mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(rig.brokerPort()), "-q", "1", "-r",
                "-t", topic("m1", "state"), "-m", "offline"},
               "/dev/null", rig.dir() + "/pub.err");
    ASSERT_EQ(will.wait(), 0) << readFile(rig.dir() + "/pub.err");
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "offline"; }));
    rig.stopBroker();
    rig.startBroker();
    ASSERT_TRUE(waitFor(
        [&] { return rig.loggerErr().find("meter m1: MQTT: connected to the broker again") != std::string::npos; },
        60000))
        << rig.loggerErr();
    // A newcomer finds the meter linked, as it is.
    Subscriber late(rig.brokerPort(), "late", {}, {}, false);
    ASSERT_TRUE(waitFor([&] { return late.lastPayload(topic("m1", "state")) == "linked"; })) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
}

// Stops the broker while `during` more records reach the first meter's log, then starts it
// again, lets `after` more records come, and stops the logger cleanly.
// Stops the broker until the first meter has logged `during` records, starts it again and,
// once every meter's publisher has connected again and `after` more records are logged, stops
// the logger.
void brokerAway(Rig& rig, Subscriber& sub, const std::vector<std::string>& meters, std::size_t during,
                std::size_t after) {
    const std::string csv = rig.dir() + "/" + meters.front() + ".csv";
    rig.stopBroker();
    ASSERT_TRUE(waitFor([&] { return !sub.connected(); }));
    const std::size_t before = records(csv).size();
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= before + during; }, 60000));
    rig.startBroker();
    ASSERT_TRUE(waitFor([&] { return sub.connected(); }));
    // The stop below gives the publishers a bounded time to hand over what they kept; they
    // retry the broker every few seconds, so on a loaded machine they may not be back within
    // a fixed number of records. Their own word says when they are.
    for (const std::string& m : meters)
        ASSERT_TRUE(waitFor(
            [&] {
                return rig.loggerErr().find("meter " + m + ": MQTT: connected to the broker again") !=
                       std::string::npos;
            },
            60000))
            << rig.loggerErr();
    const std::size_t back = records(csv).size();
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= back + after; }, 30000));
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
}

TEST_F(LoggerE2E, ABrokerAwayTwentySecondsLosesNothingWithinTheBound) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    rig.startLogger({"--meter", "m1=" + rig.addSim("m1", 25, 1), "--meter", "m2=" + rig.addSim("m2", 50, 2.5), "--csv",
                     rig.dir(), "--mqtt", mqttUrl(rig)});
    for (const char* m : {"m1", "m2"})
        ASSERT_TRUE(waitFor([&] { return countOf(sub, topic(m, "reading")) >= 3; }, 30000)) << rig.loggerErr();
    // At a record a second, twenty records are the twenty seconds.
    brokerAway(rig, sub, {"m1", "m2"}, 20, 3);
    const std::pair<const char*, Linked> meters[] = {{"m1", linkedMeter(25, 1)}, {"m2", linkedMeter(50, 2.5)}};
    for (const auto& [name, meter] : meters) {
        SCOPED_TRACE(name);
        const std::vector<std::string> csv = records(rig.dir() + "/" + name + ".csv");
        ASSERT_TRUE(
            waitFor([&] { return firstOccurrences(sub.payloads(topic(name, "reading"))).size() >= csv.size(); }));
        expectMessagesAreTheRecords(firstOccurrences(sub.payloads(topic(name, "reading"))), csv, meter);
        EXPECT_TRUE(sub.payloads(topic(name, "dropped")).empty());
    }
    EXPECT_NE(rig.loggerErr().find("meter m1: MQTT: lost the connection"), std::string::npos) << rig.loggerErr();
    EXPECT_EQ(rig.loggerErr().find("dropped"), std::string::npos) << rig.loggerErr();
}

TEST_F(LoggerE2E, ABoundOfFiveDropsExactlyTheOldest) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    const Linked meter = linkedMeter(25, 1);
    rig.startLogger(
        {"--meter", "m1=" + rig.addSim("m1", 25, 1), "--csv", rig.dir(), "--mqtt", mqttUrl(rig), "--mqtt-queue", "5"});
    ASSERT_TRUE(waitFor([&] { return countOf(sub, topic("m1", "reading")) >= 3; }, 30000)) << rig.loggerErr();
    brokerAway(rig, sub, {"m1"}, 12, 3);

    const std::vector<std::string> csv = records(rig.dir() + "/m1.csv");
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "offline"; }));
    const std::vector<std::string> got = firstOccurrences(sub.payloads(topic("m1", "reading")));
    // Where each message's record stands in the log: in order, with one gap.
    const vrx::RegionalSettings regional = cSettings();
    std::vector<std::size_t> at;
    for (const std::string& m : got) {
        const vrx::MeterSample s = sampleAt(meter, messageTime(m));
        EXPECT_EQ(vrx::logger::readingJson(s), m);
        const auto it = std::find(csv.begin(), csv.end(), vrx::logRecord(s, regional));
        ASSERT_NE(it, csv.end()) << m;
        at.push_back(static_cast<std::size_t>(it - csv.begin()));
    }
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at.front(), 0u);
    EXPECT_EQ(at.back(), csv.size() - 1);
    std::size_t gaps = 0;
    std::size_t missing = 0;
    for (std::size_t i = 1; i < at.size(); ++i) {
        ASSERT_GT(at[i], at[i - 1]);
        if (at[i] != at[i - 1] + 1) {
            ++gaps;
            missing += at[i] - at[i - 1] - 1;
        }
    }
    EXPECT_EQ(gaps, 1u);
    // Twelve records while away, five kept: at least seven dropped, all of them counted.
    EXPECT_GE(missing, 7u);
    ASSERT_EQ(got.size() + missing, csv.size());
    EXPECT_EQ(sub.lastPayload(topic("m1", "dropped")), std::to_string(missing));
    EXPECT_NE(rig.loggerErr().find("meter m1: MQTT: " + std::to_string(missing) + " oldest readings dropped"),
              std::string::npos)
        << rig.loggerErr();
}

// "H:MM:SS" or "HH:MM:SS" of a record in the C locale, as seconds of the day.
int recordSecond(const std::string& record) {
    const std::size_t comma = record.find(',');
    int h = 0, m = 0, s = 0;
    std::sscanf(record.c_str() + comma + 1, "%d:%d:%d", &h, &m, &s);
    return (h * 60 + m) * 60 + s;
}

TEST_F(LoggerE2E, AMeterUnpluggedAndRepluggedResumesAndTheOthersNeverPause) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    std::vector<std::string> args{"--csv", rig.dir(), "--mqtt", mqttUrl(rig)};
    for (const SimMeter& m : fourMeters) {
        args.push_back("--meter");
        args.push_back(std::string(m.name) + "=" + rig.addSim(m.name, m.fwd, m.rfl));
    }
    rig.startLogger(args);
    for (const SimMeter& m : fourMeters)
        ASSERT_TRUE(waitFor([&] { return countOf(sub, topic(m.name, "reading")) >= 2; }, 30000)) << rig.loggerErr();

    rig.unplug("m2");
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m2", "state")) == "no_meter"; }));
    const std::size_t m2Before = countOf(sub, topic("m2", "reading"));
    const std::size_t m1Before = countOf(sub, topic("m1", "reading"));
    ASSERT_TRUE(waitFor([&] { return countOf(sub, topic("m1", "reading")) >= m1Before + 4; }));
    EXPECT_EQ(countOf(sub, topic("m2", "reading")), m2Before) << [&] {
        std::string all;
        for (const Received& r : sub.messages())
            if (r.topic.find("/m2/") != std::string::npos) all += r.topic + " " + r.payload + "\n";
        return all + rig.loggerErr();
    }();

    ASSERT_TRUE(rig.replug("m2"));
    ASSERT_TRUE(waitFor([&] { return countOf(sub, topic("m2", "reading")) >= m2Before + 3; }, 30000))
        << rig.loggerErr();
    EXPECT_EQ(sub.lastPayload(topic("m2", "state")), "linked");
    const std::vector<std::string> states = sub.payloads(topic("m2", "state"));
    EXPECT_NE(std::find(states.begin(), states.end(), "no_meter"), states.end());
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);

    // The other three kept their pace throughout: no two records more than 2 s apart.
    for (const char* name : {"m1", "m3", "m4"}) {
        const std::vector<std::string> r = records(rig.dir() + "/" + name + ".csv");
        for (std::size_t i = 1; i < r.size(); ++i)
            EXPECT_LE((recordSecond(r[i]) - recordSecond(r[i - 1]) + 86400) % 86400, 2) << name << " " << r[i];
    }
    const std::string err = rig.loggerErr();
    EXPECT_NE(err.find("meter m2: " + rig.dir() + "/dev-m2 was lost"), std::string::npos) << err;
    EXPECT_NE(err.find("meter m2: " + rig.dir() + "/dev-m2 is open again"), std::string::npos) << err;
    for (const char* other : {"meter m1", "meter m3", "meter m4"}) EXPECT_EQ(err.find(other), std::string::npos) << err;
}

TEST_F(LoggerE2E, SighupReopensTheLogAndSigtermEndsOnACompleteRecord) {
    Rig rig;
    // The meter and the folder from the configuration file, the standard output from the
    // command line.
    const std::string ini = rig.dir() + "/site.ini";
    std::ofstream(ini) << "csv=" << rig.dir() << "\ninterval=1\n\n[meters]\nm1=" << rig.addSim("m1", 25, 1) << "\n";
    rig.startLogger({"--config", ini, "--stdout", "csv"});
    const std::string csv = rig.dir() + "/m1.csv";
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= 3; }, 30000)) << rig.loggerErr();
    const std::string moved = rig.dir() + "/m1.csv.1";
    ASSERT_EQ(::rename(csv.c_str(), moved.c_str()), 0);
    rig.logger().signal(SIGHUP);
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= 2; }, 30000)) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);

    std::vector<std::string> all;
    for (const std::string& file : {moved, csv}) {
        const std::vector<std::string> lines = fileLines(file);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], vrx::logHeader) << file;
        const std::string text = readFile(file);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << file;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 9) << lines[i];
            all.push_back(lines[i]);
        }
    }
    // Standard output carries the same records, each after the meter's name.
    std::vector<std::string> out = fileLines(rig.dir() + "/logger.out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "Meter, " + std::string(vrx::logHeader));
    out.erase(out.begin());
    for (std::string& line : out) {
        EXPECT_EQ(line.rfind("m1,", 0), 0u) << line;
        line.erase(0, 3);
    }
    EXPECT_EQ(out, all);
}

TEST_F(LoggerE2E, ANetworkMeterThroughASerialProxyLogsAndComesBackAfterTheProxy) {
    Rig rig;
    const Linked meter = linkedMeter(25, 1);
    rig.addSim("m1", 25, 1);
    const std::string address = rig.startSer2net("m1");
    rig.startLogger({"--meter", "net1=" + address, "--csv", rig.dir(), "--stdout", "jsonl"});
    const std::string csv = rig.dir() + "/net1.csv";
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= 3; }, 30000)) << rig.loggerErr();
    // The records hold the meter's values, and standard output the same ones.
    const vrx::LogValueFields fields = vrx::logValueFields(sampleAt(meter, 0), ".");
    std::string values;
    for (const std::string& f : fields) values += "," + f;
    for (const std::string& r : records(csv)) EXPECT_NE(r.find(values), std::string::npos) << r;
    const std::vector<std::string> out = fileLines(rig.dir() + "/logger.out");
    ASSERT_FALSE(out.empty());
    const vrx::MeterSample s = sampleAt(meter, messageTime(out[0]));
    EXPECT_EQ(vrx::logger::readingJson(s, "net1"), out[0]);

    rig.stopSer2net();
    ASSERT_TRUE(waitFor([&] {
        return rig.loggerErr().find("meter net1: " + address + " was lost") != std::string::npos;
    })) << rig.loggerErr();
    const std::size_t before = records(csv).size();
    rig.startSer2net("m1");
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= before + 2; }, 60000)) << rig.loggerErr();
    EXPECT_NE(rig.loggerErr().find("meter net1: " + address + " is open again"), std::string::npos) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
}

TEST_F(LoggerE2E, ALogFileThatFailsIsSaidOnceAndTheRestGoesOn) {
    Rig rig;
    // A log file on a full medium: every record fails to go to disk.
    ASSERT_EQ(::symlink("/dev/full", (rig.dir() + "/m1.csv").c_str()), 0);
    rig.startLogger({"--meter", "m1=" + rig.addSim("m1", 25, 1), "--csv", rig.dir(), "--stdout", "jsonl"});
    ASSERT_TRUE(waitFor([&] { return fileLines(rig.dir() + "/logger.out").size() >= 5; }, 30000)) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    const std::string err = rig.loggerErr();
    const std::string said = "meter m1: cannot write " + rig.dir() + "/m1.csv: No space left on device";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;

    // A log that cannot even be opened at start (a folder stands where the file would) is a
    // fatal error.
    ASSERT_EQ(::mkdir((rig.dir() + "/held").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((rig.dir() + "/held/m1.csv").c_str(), 0755), 0);
    rig.startLogger({"--meter", "m1=/dev/null", "--csv", rig.dir() + "/held"});
    EXPECT_EQ(rig.logger().wait(), 1);
    EXPECT_NE(rig.loggerErr().find("meter m1: cannot open " + rig.dir() + "/held/m1.csv"), std::string::npos)
        << rig.loggerErr();
}

TEST_F(LoggerE2E, AnMqttsBrokerIsCheckedWithTheGivenCa) {
    Rig rig;
    const std::string ca = rig.addTlsListener();
    const std::string stranger = rig.makeCertificate("stranger");
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    const std::string device = rig.addSim("m1", 25, 1);
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(rig.tlsPort()) + "/site";
    rig.startLogger({"--meter", "m1=" + device, "--mqtt", url, "--mqtt-cafile", ca});
    ASSERT_TRUE(waitFor([&] { return countOf(sub, topic("m1", "reading")) >= 2; }, 30000)) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "offline"; }));

    // A CA that did not sign the broker's certificate: nothing is published, and it is said.
    Subscriber fresh(rig.brokerPort(), "fresh", {}, {}, false);
    ::unlink((rig.dir() + "/logger.err").c_str());
    rig.startLogger({"--meter", "m2=" + device, "--mqtt", url, "--mqtt-cafile", stranger});
    ASSERT_TRUE(waitFor([&] { return rig.loggerErr().find("certificate verify failed") != std::string::npos; }, 60000))
        << rig.loggerErr();
    EXPECT_NE(rig.loggerErr().find("meter m2: MQTT: no connection to the broker 127.0.0.1:"), std::string::npos)
        << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    EXPECT_TRUE(fresh.payloads(topic("m2", "reading")).empty());
}

TEST_F(LoggerE2E, AStopWhileTheBrokerIsAwaySaysHowManyReadingsWereNotDelivered) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    const std::string csv = rig.dir() + "/m1.csv";
    rig.startLogger({"--meter", "m1=" + rig.addSim("m1", 25, 1), "--csv", rig.dir(), "--mqtt", mqttUrl(rig)});
    ASSERT_TRUE(waitFor([&] { return countOf(sub, topic("m1", "reading")) >= 2; }, 30000)) << rig.loggerErr();
    rig.stopBroker();
    const std::size_t before = records(csv).size();
    ASSERT_TRUE(waitFor([&] { return records(csv).size() >= before + 3; }, 30000));
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    const std::string err = rig.loggerErr();
    const std::string tail = " readings were not delivered to the broker (they are in " + csv + ")";
    const std::size_t at = err.find(tail);
    ASSERT_NE(at, std::string::npos) << err;
    const std::size_t start = err.rfind("meter m1: MQTT: ", at);
    ASSERT_NE(start, std::string::npos) << err;
    const std::size_t lost = std::stoul(err.substr(start + 16, at - start - 16));
    // Every record made while the broker was away, and none the broker acknowledged.
    const std::size_t made = records(csv).size();
    EXPECT_GE(lost, made - before);
    EXPECT_LE(lost + firstOccurrences(sub.payloads(topic("m1", "reading"))).size(), made);
}

TEST_F(LoggerE2E, AMissingLogFolderIsMadeWithItsParents) {
    Rig rig;
    const std::string folder = rig.dir() + "/var/log/vrxtool/hut1";
    rig.startLogger({"--meter", "m1=" + rig.addSim("m1", 25, 1), "--csv", folder});
    ASSERT_TRUE(waitFor([&] { return records(folder + "/m1.csv").size() >= 2; }, 30000)) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    EXPECT_EQ(rig.loggerErr().find("cannot"), std::string::npos) << rig.loggerErr();

    // A folder that cannot be made is a fatal error at the start, named.
    std::ofstream(rig.dir() + "/plain") << "x";
    ::unlink((rig.dir() + "/logger.err").c_str());
    rig.startLogger({"--meter", "m1=/dev/null", "--csv", rig.dir() + "/plain/sub"});
    EXPECT_EQ(rig.logger().wait(), 1);
    EXPECT_NE(rig.loggerErr().find("cannot make the log folder " + rig.dir() + "/plain/sub"), std::string::npos)
        << rig.loggerErr();
}

TEST_F(LoggerE2E, BadOptionsExitWithTwoAndTheReason) {
    Rig rig;
    const std::string badIni = rig.dir() + "/bad.ini";
    std::ofstream(badIni) << "intervall=5\n[meters]\na=/dev/null\n";
    // A file that is no text: an ELF header after a first good line.
    const std::string binaryIni = rig.dir() + "/binary.ini";
    static constexpr char elf[] =
        "interval=5\n\x7f"
        "ELF\x02\x01\x01\0\0\x1b[2J\n";
    std::ofstream(binaryIni) << std::string(elf, sizeof elf - 1);
    const std::string twiceIni = rig.dir() + "/twice.ini";
    std::ofstream(twiceIni) << "[meters]\na=/dev/null\nb=/dev/zero\n[meters]\n a = /dev/full\n";
    const std::string oneIni = rig.dir() + "/one.ini";
    std::ofstream(oneIni) << "[meters]\na=/dev/null\n";
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::string d = rig.dir();
    const Case cases[] = {
        {{}, "no meter given"},
        {{"--meter", "a=/dev/null"}, "nothing to do"},
        {{"--meter", "a=/dev/null", "--csv", d, "--interval", "0"}, "1 to 3600"},
        {{"--meter", "a=/dev/null", "--csv", d, "--interval", "7200"}, "1 to 3600"},
        {{"--meter", "nameonly", "--csv", d}, "NAME=PORT"},
        {{"--meter", "a/b=/dev/null", "--csv", d}, "not usable"},
        {{"--meter", "a=/dev/null", "--stdout", "xml"}, "csv or jsonl"},
        {{"--colour"}, "Unknown option 'colour'"},
        {{"--config", d + "/none.ini"}, "cannot read the configuration file"},
        {{"--config", badIni}, "unknown setting 'intervall'"},
        {{"--config", binaryIni}, "binary.ini is no settings file: line 2: it holds the control byte 0x02"},
        // One name for two meters would drop the first without a word.
        {{"--meter", "a=/dev/null", "--meter", "a=/dev/zero", "--csv", d},
         "meter name 'a' is given twice on the command line"},
        {{"--config", twiceIni, "--csv", d}, "meter name 'a' is given twice in " + twiceIni},
        // A command-line meter in place of the file's one of that name is no repeat.
        {{"--config", oneIni, "--meter", "a=/dev/zero"}, "nothing to do"},
        {{"--meter", "a=/dev/null", "--mqtt", "mqtt://127.0.0.1"}, "topic prefix"},
        {{"--meter", "a=/dev/null", "--mqtt", "mqtt://u@h/p", "--mqtt-password-file", d + "/none"},
         "cannot read the password file"},
        // Passwords on the command line are refused without being repeated.
        {{"--meter", "a=/dev/null", "--mqtt", "mqtt://u:Pw-on-the-line@h/p"}, "VRX_MQTT_PASSWORD"},
        {{"--meter", "a=/dev/null", "--mqtt", "mqtt://u@h/p", "--mqtt-password", "Pw-on-the-line"},
         "Unknown option 'mqtt-password'"},
        {{"--meter", "a=/dev/null", "--mqtt", "mqtt://u@h/p", "--mqtt-password=Pw-on-the-line"},
         "Unknown option 'mqtt-password'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ::unlink((d + "/logger.err").c_str());
        ::unlink((d + "/logger.out").c_str());
        rig.startLogger(c.args);
        EXPECT_EQ(rig.logger().wait(), 2);
        const std::string err = rig.loggerErr();
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(err.find("Pw-on-the-line"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // the reason, and where to look
        for (const char ch : err)
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << "a control byte on the terminal";
        EXPECT_EQ(rig.loggerOut(), "");
    }
}

TEST_F(LoggerE2E, APasswordFromAFileIsUsedAndNeverShown) {
    Rig rig;
    const std::string password = "Zq9-broker-secret";
    rig.startBroker("logger", password);
    Subscriber sub(rig.brokerPort(), "watch", "logger", password);
    const std::string file = rig.dir() + "/password";
    std::ofstream(file) << password << "\n";
    const std::string url = "mqtt://logger@127.0.0.1:" + std::to_string(rig.brokerPort()) + "/site";
    const std::string device = rig.addSim("m1", 25, 1);
    rig.startLogger({"--meter", "m1=" + device, "--mqtt", url, "--mqtt-password-file", file, "--stdout", "jsonl"});
    ASSERT_TRUE(waitFor([&] { return countOf(sub, topic("m1", "reading")) >= 2; }, 30000)) << rig.loggerErr();
    const std::string cmdline = readFile("/proc/" + std::to_string(rig.logger().pid()) + "/cmdline");
    EXPECT_EQ(cmdline.find(password), std::string::npos);
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    EXPECT_EQ(rig.loggerOut().find(password), std::string::npos);
    EXPECT_EQ(rig.loggerErr().find(password), std::string::npos);
    EXPECT_NE(rig.loggerOut().find("\"meter\":\"m1\""), std::string::npos);

    // A wrong password from the environment: refused, said, not shown.
    ::unlink((rig.dir() + "/logger.err").c_str());
    rig.startLogger({"--meter", "m1=" + device, "--mqtt", url}, {"VRX_MQTT_PASSWORD=Wrong-secret-9"});
    ASSERT_TRUE(waitFor([&] { return rig.loggerErr().find("refused") != std::string::npos; })) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    EXPECT_EQ(rig.logger().wait(), 0);
    EXPECT_EQ(rig.loggerErr().find("Wrong-secret-9"), std::string::npos);
    EXPECT_EQ(rig.loggerOut().find("Wrong-secret-9"), std::string::npos);
}

}  // namespace
