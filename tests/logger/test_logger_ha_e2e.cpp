// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// vrx-logger for Home Assistant, end to end against simulated meters and a real mosquitto:
// the discovery configurations as Home Assistant's MQTT integration reads them (its required
// keys, nothing it does not know), their removal when a meter leaves the configuration, the
// binary sensors' states rendered by Jinja2 (the template language Home Assistant uses) from
// what the logger publishes, and the interval figures against what the simulator was made to
// send.

#include "LoggerRig.h"

#include "display/Samples.h"
#include "logger/ReadingMessages.h"
#include "logging/LogRecord.h"
#include "support/VirtualWire.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vrx::logger::test;
using Json = nlohmann::json;

// The path "site" is the prefix of the logger's topics. topic() below repeats it, and it shows up
// again in the discovery node names such as vrx_site_m1, so the three have to change together.
std::string mqttUrl(const Rig& rig) { return "mqtt://127.0.0.1:" + std::to_string(rig.brokerPort()) + "/site"; }
std::string topic(const std::string& meter, const char* what) { return "site/" + meter + "/" + what; }

// The MQTT integration's schema of the two components used: every key it accepts (full names),
// the keys it requires, and the values it knows for the enumerated ones.
const std::set<std::string> commonKeys = {"availability",
                                          "availability_mode",
                                          "availability_template",
                                          "availability_topic",
                                          "device",
                                          "device_class",
                                          "enabled_by_default",
                                          "encoding",
                                          "entity_category",
                                          "entity_picture",
                                          "expire_after",
                                          "force_update",
                                          "icon",
                                          "json_attributes_template",
                                          "json_attributes_topic",
                                          "name",
                                          "object_id",
                                          "payload_available",
                                          "payload_not_available",
                                          "platform",
                                          "qos",
                                          "state_topic",
                                          "unique_id",
                                          "value_template"};
// Keys that belong to one component alone. schemaFaults() accepts commonKeys plus the set of the
// component in hand, so a binary sensor carrying state_class is reported as having an unknown key.
const std::set<std::string> sensorKeys = {"last_reset_value_template", "options", "state_class",
                                          "suggested_display_precision", "unit_of_measurement"};
const std::set<std::string> binarySensorKeys = {"off_delay", "payload_off", "payload_on"};
const std::set<std::string> deviceKeys = {"configuration_url", "connections",    "hw_version", "identifiers",
                                          "manufacturer",      "model",          "model_id",   "name",
                                          "serial_number",     "suggested_area", "sw_version", "via_device"};
const std::set<std::string> sensorClasses = {"apparent_power",
                                             "aqi",
                                             "atmospheric_pressure",
                                             "battery",
                                             "carbon_dioxide",
                                             "carbon_monoxide",
                                             "current",
                                             "data_rate",
                                             "data_size",
                                             "date",
                                             "distance",
                                             "duration",
                                             "energy",
                                             "energy_storage",
                                             "enum",
                                             "frequency",
                                             "gas",
                                             "humidity",
                                             "illuminance",
                                             "irradiance",
                                             "moisture",
                                             "monetary",
                                             "nitrogen_dioxide",
                                             "nitrogen_monoxide",
                                             "nitrous_oxide",
                                             "ozone",
                                             "ph",
                                             "pm1",
                                             "pm10",
                                             "pm25",
                                             "power_factor",
                                             "power",
                                             "precipitation",
                                             "precipitation_intensity",
                                             "pressure",
                                             "reactive_power",
                                             "signal_strength",
                                             "sound_pressure",
                                             "speed",
                                             "sulphur_dioxide",
                                             "temperature",
                                             "timestamp",
                                             "volatile_organic_compounds",
                                             "volatile_organic_compounds_parts",
                                             "voltage",
                                             "volume",
                                             "volume_storage",
                                             "water",
                                             "weight",
                                             "wind_speed"};
const std::set<std::string> binarySensorClasses = {"battery",
                                                   "battery_charging",
                                                   "carbon_monoxide",
                                                   "cold",
                                                   "connectivity",
                                                   "door",
                                                   "garage_door",
                                                   "gas",
                                                   "heat",
                                                   "light",
                                                   "lock",
                                                   "moisture",
                                                   "motion",
                                                   "moving",
                                                   "occupancy",
                                                   "opening",
                                                   "plug",
                                                   "power",
                                                   "presence",
                                                   "problem",
                                                   "running",
                                                   "safety",
                                                   "smoke",
                                                   "sound",
                                                   "tamper",
                                                   "update",
                                                   "vibration",
                                                   "window"};
// The units a device class allows, where the integration checks them.
const std::map<std::string, std::set<std::string>> classUnits = {
    {"power", {"mW", "W", "kW", "MW", "GW", "TW", "BTU/h"}}, {"signal_strength", {"dB", "dBm"}}};

// Everything wrong with one configuration on `discoveryTopic`, one line each.
std::string schemaFaults(const std::string& discoveryTopic, const Json& c) {
    // Faults are gathered as text instead of being asserted here. One run then shows all of them
    // together, and the test can also feed in a bad configuration on purpose and expect a
    // non-empty result.
    std::string faults;
    const auto fault = [&](const std::string& text) { faults += discoveryTopic + ": " + text + "\n"; };
    // 14 is the length of "homeassistant/". In "homeassistant/sensor/vrx_site_m1/forward_w/config"
    // the next slash is at 20, so the 6 characters from 14 give "sensor". The topic must start
    // with that prefix, which configsOf() ensures; substr throws on a text shorter than 14.
    const std::string component = discoveryTopic.substr(14, discoveryTopic.find('/', 14) - 14);
    if (component != "sensor" && component != "binary_sensor") fault("component " + component);
    // A payload that was not valid JSON arrives here as a discarded value, which is no object
    // either. The key lookups further down assume an object, hence the early return.
    if (!c.is_object()) {
        fault("not an object");
        return faults;
    }
    // A component that is neither of the two has already been reported and is then measured
    // against the binary sensor's keys.
    const std::set<std::string>& own = component == "sensor" ? sensorKeys : binarySensorKeys;
    for (const auto& [key, value] : c.items())
        if (!commonKeys.count(key) && !own.count(key)) fault("unknown key " + key);
    for (const char* key : {"state_topic", "unique_id", "name", "device"})
        if (!c.contains(key)) fault(std::string("no ") + key);
    // These keys are checked for type only where present, since some of them are optional. The
    // contains() test has to come first: operator[] on a const object must not be given a key that
    // is missing.
    for (const char* key : {"state_topic", "value_template", "availability_topic", "availability_template", "name",
                            "unique_id", "unit_of_measurement", "state_class", "entity_category"})
        if (c.contains(key) && !c[key].is_string()) fault(std::string(key) + " is no text");
    if (c.contains("device_class")) {
        const std::string dc = c["device_class"];
        if (!(component == "sensor" ? sensorClasses : binarySensorClasses).count(dc)) fault("device_class " + dc);
        // Classes without an entry in classUnits pass unchecked. A missing unit reads as the empty
        // text, which is in neither set, so a power sensor without a unit is a fault as well.
        const auto units = classUnits.find(dc);
        if (units != classUnits.end() && !units->second.count(c.value("unit_of_measurement", "")))
            fault("unit of " + dc);
        if (dc == "enum" && (!c.contains("options") || !c["options"].is_array() || c.contains("state_class") ||
                             c.contains("unit_of_measurement")))
            fault("an enum sensor with a unit, a state class or without options");
    }
    // The reverse of the enum rule above: a list of options makes sense for the enum class alone,
    // and a missing device_class counts as not being enum.
    if (c.contains("options") && c.value("device_class", "") != "enum") fault("options without enum");
    if (c.contains("state_class")) {
        const std::string sc = c["state_class"];
        if (sc != "measurement" && sc != "total" && sc != "total_increasing") fault("state_class " + sc);
    }
    if (c.contains("entity_category") && c["entity_category"] != "diagnostic" && c["entity_category"] != "config")
        fault("entity_category");
    // The integer test comes first so that the comparison with 0 sees a number. Zero decimals are
    // allowed.
    if (c.contains("suggested_display_precision") &&
        (!c["suggested_display_precision"].is_number_integer() || c["suggested_display_precision"] < 0))
        fault("suggested_display_precision");
    if (c.contains("device")) {
        const Json& d = c["device"];
        // Either identifiers or connections is enough for Home Assistant to tell which device an
        // entity belongs to; without both it could not group the entities of one meter.
        if (!d.is_object() || !(d.contains("identifiers") || d.contains("connections"))) fault("device without id");
        for (const auto& [key, value] : d.items())
            if (!deviceKeys.count(key)) fault("unknown device key " + key);
    }
    return faults;
}

// Home Assistant's view of the retained configurations: the last non-empty payload per topic.
std::map<std::string, Json> configsOf(const Subscriber& sub) {
    // The map is rebuilt from the whole message history on each call, so a polling caller gets a
    // consistent snapshot and can compare several counts taken from the same moment.
    std::map<std::string, Json> out;
    for (const Received& r : sub.messages()) {
        // rfind with position 0 tests for a prefix. The filter matters for subscribers that also
        // receive the meters' own state and reading topics.
        if (r.topic.rfind("homeassistant/", 0) != 0) continue;
        // In MQTT an empty retained payload deletes the retained message, so it takes the topic
        // out of the map; a later configuration on that topic puts it back. Parsing runs with
        // exceptions off, so broken JSON is kept as a discarded value and surfaces in
        // schemaFaults() instead of throwing here.
        if (r.payload.empty())
            out.erase(r.topic);
        else
            out[r.topic] = Json::parse(r.payload, nullptr, false);
    }
    return out;
}

std::size_t configsFor(const std::map<std::string, Json>& configs, const std::string& node) {
    // The slashes on both sides make the node name match as a whole topic level: vrx_site_m1 does
    // not match a topic of vrx_site_m10. Sensors and binary sensors are counted alike.
    return static_cast<std::size_t>(std::count_if(configs.begin(), configs.end(), [&](const auto& c) {
        return c.first.find("/" + node + "/") != std::string::npos;
    }));
}

// Renders templates with Jinja2, given the payload as `value` and, where it is JSON, as
// `value_json`, as the MQTT integration does; the results without surrounding blanks.
std::vector<std::string> render(Rig& rig, const std::vector<std::pair<std::string, std::string>>& jobs) {
    // Starting from an explicit array makes an empty job list come out as [] and not as null,
    // which the script could not loop over. Each job becomes a pair [template, payload], and the
    // results come back in the same order, which callers rely on for their index arithmetic.
    Json in = Json::array();
    for (const auto& [tpl, value] : jobs) in.push_back({tpl, value});
    const std::string inFile = rig.dir() + "/jinja.in", outFile = rig.dir() + "/jinja.out";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before Python opens it. Removing the previous output afterwards keeps a failed run
    // from passing off an earlier call's results as its own.
    std::ofstream(inFile) << in.dump();
    ::unlink(outFile.c_str());
    // State words such as linked are not JSON, so json.loads raises ValueError and value_json is
    // None for them; readings are JSON and can be reached through value_json. With -c, sys.argv[0]
    // is "-c" itself and the two file names follow as 1 and 2.
    const char* script =
        "import jinja2, json, sys\n"
        "env = jinja2.Environment()\n"
        "out = []\n"
        "for tpl, value in json.load(open(sys.argv[1])):\n"
        "    try:\n"
        "        vj = json.loads(value)\n"
        "    except ValueError:\n"
        "        vj = None\n"
        "    out.append(env.from_string(tpl).render(value=value, value_json=vj).strip())\n"
        "json.dump(out, open(sys.argv[2], 'w'))\n";
    Child py({"/usr/bin/python3", "-c", script, inFile, outFile}, "/dev/null", rig.dir() + "/jinja.err");
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. On failure the message carries what Python wrote to its error output.
    EXPECT_EQ(py.wait(60000), 0) << readFile(rig.dir() + "/jinja.err");
    return Json::parse(readFile(outFile)).get<std::vector<std::string>>();
}

// The fixture holds no state of its own. Each test builds its own Rig with its own broker,
// simulators and logger, so the tests do not depend on their order.
class LoggerHomeAssistant : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. tzset makes the C library take over the
    // changed TZ, so local times do not depend on the machine's time zone.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_F(LoggerHomeAssistant, EveryConfigurationFitsTheSchemaAndLeftMetersAreRemoved) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "ha", {}, {}, false, "homeassistant/#");
    // The subscriber is connected before the logger starts, so it sees the configurations as they
    // are published and later the empty payloads that remove them.
    ASSERT_TRUE(waitFor([&] { return sub.connected(); }));
    const std::string m1 = rig.addSim("m1", 25, 1), m2 = rig.addSim("m2", 50, 2.5);
    // --interval is what brings in the seven interval figures; the second run below leaves it out
    // and expects them to disappear.
    rig.startLogger(
        {"--meter", "m1=" + m1, "--meter", "m2=" + m2, "--mqtt", mqttUrl(rig), "--ha-discovery", "--interval", "2"});
    // Eight values, seven interval figures, three binary sensors, the state and the count.
    constexpr std::size_t perMeter = 8 + 7 + 3 + 2;
    // perMeter is 20, so this waits for 40 configurations in all. Both counts come from one
    // snapshot.
    ASSERT_TRUE(waitFor([&] {
        const auto c = configsOf(sub);
        return configsFor(c, "vrx_site_m1") == perMeter && configsFor(c, "vrx_site_m2") == perMeter;
    })) << rig.loggerErr();
    // The watt sensors get the panel's decimals once the meter's configuration is known.
    ASSERT_TRUE(waitFor([&] {
        // The precision arrives by publishing the same topic again, and configsOf() keeps the
        // later payload. The count of topics does not change with it, so the wait above could end
        // before this has happened.
        const auto c = configsOf(sub);
        const auto f = c.find("homeassistant/sensor/vrx_site_m1/forward_w/config");
        return f != c.end() && f->second.contains("suggested_display_precision");
    })) << rig.loggerErr();
    std::string faults;
    std::set<std::string> uniqueIds;
    for (const auto& [t, c] : configsOf(sub)) {
        faults += schemaFaults(t, c);
        // The set shrinks when two entities share an id, within a meter or across the two, and the
        // size check below then misses 40. A missing id enters as the empty text and is reported
        // by schemaFaults().
        uniqueIds.insert(c.value("unique_id", ""));
        EXPECT_EQ(c["device"]["manufacturer"], "Varnel") << t;
        EXPECT_EQ(c["device"]["model"], "Model 4689") << t;
        // The version macro is the one this test was compiled with, so the logger under test has
        // to be built with the same value.
        EXPECT_EQ(c["device"]["sw_version"], VRX_VERSION) << t;
    }
    EXPECT_EQ(faults, "");
    EXPECT_EQ(uniqueIds.size(), 2 * perMeter);
    // The schema check itself refuses what the integration would.
    EXPECT_NE(schemaFaults("homeassistant/sensor/x/y/config", Json::parse(R"({"name":"a","unique_id":"b",
        "state_topic":"c","device":{"identifiers":["d"]},"colour":"red"})")),
              "");
    // The first logger has to be gone before the second starts, so that the two do not publish on
    // the same topics at once. Its retained configurations stay in the broker and are the starting
    // point of the second run.
    rig.logger().signal(SIGTERM);
    ASSERT_EQ(rig.logger().wait(), 0);

    // m2 leaves the configuration and the records become snapshots again: its configurations
    // and m1's interval figures are removed, the rest stays.
    rig.startLogger({"--meter", "m1=" + m1, "--mqtt", mqttUrl(rig), "--ha-discovery"});
    // m1 goes from 20 configurations to 13 and m2 from 20 to none. The new command line does not
    // mention m2 at all, so its removal has to come from what the first run left behind.
    ASSERT_TRUE(waitFor([&] {
        const auto c = configsOf(sub);
        return configsFor(c, "vrx_site_m2") == 0 && configsFor(c, "vrx_site_m1") == perMeter - 7;
    })) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    ASSERT_EQ(rig.logger().wait(), 0);
    // A newcomer to the broker finds only what is left.
    Subscriber late(rig.brokerPort(), "late", {}, {}, false, "homeassistant/#");
    // Waiting for m1's 13 configurations gives the following check on m2 its meaning: before
    // anything has arrived, a count of 0 would hold anyway.
    ASSERT_TRUE(waitFor([&] { return configsFor(configsOf(late), "vrx_site_m1") == perMeter - 7; }));
    EXPECT_EQ(configsFor(configsOf(late), "vrx_site_m2"), 0u);
    EXPECT_EQ(rig.loggerErr(), "");
}

TEST_F(LoggerHomeAssistant, BinarySensorsThroughNoSensorOverRangeAndALostLink) {
    Rig rig;
    rig.startBroker();
    // No topic filter is given here: this subscriber follows the state and reading topics as well
    // as the discovery configurations, and the checks at the end use all three.
    Subscriber sub(rig.brokerPort(), "watch");
    ASSERT_TRUE(waitFor([&] { return sub.connected(); }));
    rig.addSim("m1", 25, 1);
    rig.startLogger({"--meter", "m1=" + rig.dir() + "/dev-m1", "--mqtt", mqttUrl(rig), "--ha-discovery"});
    // Looks at the latest state only, so it succeeds at once if the word is already there. Each
    // change below is therefore waited for before the next one is triggered, or a state might be
    // passed over.
    const auto stateIs = [&](const char* word) {
        return waitFor([&] { return sub.lastPayload(topic("m1", "state")) == word; }, 30000);
    };
    ASSERT_TRUE(stateIs("linked")) << rig.loggerErr();
    const auto readingsSoFar = [&] { return sub.payloads(topic("m1", "reading")).size(); };
    // Over range while linked: forward above the 100 W full scale.
    rig.simControl("m1", "fwd 110");
    // A plain text search, which relies on the logger writing compact JSON without a blank after
    // the colon.
    ASSERT_TRUE(waitFor(
        [&] { return sub.lastPayload(topic("m1", "reading")).find("\"overrange\":true") != std::string::npos; }));
    rig.simControl("m1", "fwd 25");
    rig.simControl("m1", "rfl 1");
    // Going back under full scale is waited for as well, so that readings with both values of the
    // flag are on record for the comparison at the end.
    ASSERT_TRUE(waitFor(
        [&] { return sub.lastPayload(topic("m1", "reading")).find("\"overrange\":false") != std::string::npos; }));
    rig.simControl("m1", "nosensor on");
    ASSERT_TRUE(stateIs("no_sensor")) << rig.loggerErr();
    // Counted while the state is no_sensor, so the wait after the sensor's return proves that
    // readings start flowing again and not merely that the state word changed.
    const std::size_t readingsBefore = readingsSoFar();
    rig.simControl("m1", "nosensor off");
    ASSERT_TRUE(stateIs("linked")) << rig.loggerErr();
    ASSERT_TRUE(waitFor([&] { return readingsSoFar() > readingsBefore; }));
    // The meter stops answering: the link is lost.
    rig.simControl("m1", "silent on");
    ASSERT_TRUE(stateIs("no_meter")) << rig.loggerErr();
    rig.simControl("m1", "silent off");
    ASSERT_TRUE(stateIs("linked")) << rig.loggerErr();
    rig.logger().signal(SIGTERM);
    ASSERT_EQ(rig.logger().wait(), 0);
    // The subscriber outlives the logger, so offline is the last word it receives and the fourth
    // state of the table below.
    ASSERT_TRUE(stateIs("offline"));

    const auto configs = configsOf(sub);
    // A missing configuration fails the test and yields an empty object, so the end iterator is
    // not dereferenced.
    const auto config = [&](const char* key) {
        const auto c = configs.find(std::string("homeassistant/binary_sensor/vrx_site_m1/") + key + "/config");
        EXPECT_NE(c, configs.end()) << key;
        return c == configs.end() ? Json::object() : c->second;
    };
    const Json noSensor = config("no_sensor"), link = config("link"), over = config("overrange");
    // The jobs below feed each template by hand with payloads from one topic. That only matches
    // what Home Assistant would do if the entity really listens to that topic, so a mismatch ends
    // the test here.
    ASSERT_EQ(noSensor["state_topic"], topic("m1", "state"));
    ASSERT_EQ(link["state_topic"], topic("m1", "state"));
    ASSERT_EQ(over["state_topic"], topic("m1", "reading"));

    // What Home Assistant shows for each state the logger went through: the entity's state,
    // or "unavailable" where its availability says so.
    struct Expected {
        const char* word;
        const char* noSensor;
        const char* link;
    };
    // Without a meter nothing can be said about its sensor, while the link sensor still has an
    // answer, OFF; with the logger gone neither has one. "linked" must stay first, since the over
    // range checks at the end treat entry 0 as the available one.
    const Expected table[] = {{"linked", "OFF", "ON"},
                              {"no_sensor", "ON", "ON"},
                              {"no_meter", "unavailable", "OFF"},
                              {"offline", "unavailable", "unavailable"}};
    // All templates are collected into one list so that a single Python run renders them. Each
    // state word adds four jobs: value and availability of no_sensor, then value and availability
    // of link.
    std::vector<std::pair<std::string, std::string>> jobs;
    for (const Expected& e : table)
        for (const Json* c : {&noSensor, &link}) {
            jobs.emplace_back((*c)["value_template"], e.word);
            jobs.emplace_back((*c)["availability_template"], e.word);
        }
    // The over range sensor on the readings, available while linked.
    std::vector<std::string> readings = sub.payloads(topic("m1", "reading"));
    // Four words of four jobs make this 16. The over range values follow, one per reading, and
    // after them its availability for the four words.
    const std::size_t firstJob = jobs.size();
    for (const std::string& r : readings) jobs.emplace_back(over["value_template"], r);
    for (const Expected& e : table) jobs.emplace_back(over["availability_template"], e.word);
    const std::vector<std::string> out = render(rig, jobs);
    ASSERT_EQ(out.size(), jobs.size());
    // Availability wins over the value, as in Home Assistant: when the rendered availability
    // equals the configuration's own payload_not_available, the value is ignored.
    const auto shown = [](const std::string& state, const std::string& availability, const Json& c) {
        return availability == c["payload_not_available"].get<std::string>() ? std::string("unavailable") : state;
    };
    // Row i of the table owns results 4i to 4i + 3. For no_sensor, i is 1: out[4] and out[5]
    // belong to the no_sensor entity, out[6] and out[7] to link.
    for (std::size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(table[i].word);
        EXPECT_EQ(shown(out[4 * i], out[4 * i + 1], noSensor), table[i].noSensor);
        EXPECT_EQ(shown(out[4 * i + 2], out[4 * i + 3], link), table[i].link);
    }
    std::size_t on = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // The expected value is read from the reading with the C++ parser, independently of the
        // template being tested.
        const bool flagged = Json::parse(readings[i])["overrange"];
        EXPECT_EQ(out[firstJob + i], flagged ? "ON" : "OFF") << readings[i];
        on += flagged ? 1 : 0;
    }
    // Together these two ask for at least one flagged and one unflagged reading; otherwise a
    // template that gives the same answer for everything could pass.
    EXPECT_GE(on, 1u);
    EXPECT_LT(on, readings.size());
    const std::size_t avail = firstJob + readings.size();
    EXPECT_EQ(out[avail], over["payload_available"].get<std::string>());
    // The over range sensor is unavailable in the three remaining states, no_sensor included,
    // because it describes a reading and those exist only while linked.
    for (std::size_t i = 1; i < std::size(table); ++i)
        EXPECT_EQ(out[avail + i], over["payload_not_available"].get<std::string>());
}

// The values the log writes for a simulated meter sending these readings.
struct Sent {
    // fwd and rfl are what the simulator is told; the Json members are the same readings as they
    // appear in a message. Comparing against those leaves any rounding on the way out of the
    // test's concern.
    double fwd;
    double rfl;
    Json fwdW, rflW, vswr;
};
// Works out the expected figures by running a simulated meter and the link protocol inside this
// process, then passing the result through readingJson(). No separate logger or broker is
// involved.
Sent sent(double fwd, double rfl) {
    vrx::testing::VirtualWire wire;
    // Set before the link runs, so that the first linked reading already carries these values.
    wire.sim.setReadings(fwd, rfl);
    wire.link.protocol().resetLink();
    EXPECT_TRUE(wire.runUntil(
        [&] { return wire.state.commState == vrx::commData && wire.link.protocol().readings().linked; }, 20000));
    const vrx::MeterSample s = vrx::makeSample({}, wire.state, wire.link.protocol().readings());
    const Json j = Json::parse(vrx::logger::readingJson(s));
    return {fwd, rfl, j["forward_w"], j["reflected_w"], j["vswr"]};
}

TEST_F(LoggerHomeAssistant, IntervalFiguresAreWhatTheSimulatorSent) {
    Rig rig;
    rig.startBroker();
    Subscriber sub(rig.brokerPort(), "watch");
    ASSERT_TRUE(waitFor([&] { return sub.connected(); }));
    // One command changes the readings (the reflected one stays), so no tick sees a mixture.
    const Sent low = sent(20, 0.5), high = sent(60, 0.5);
    // The simulator adds a line here for its replies, and the test uses the growing line count as
    // a clock that follows the logger's polling and not the wall time.
    const std::string replies = rig.dir() + "/replies";
    rig.addSim("m1", low.fwd, low.rfl, {"--reply-log", replies});
    // The same records go out three ways, over MQTT, as CSV and as JSON lines on standard output,
    // and are compared record by record below.
    rig.startLogger({"--meter", "m1=" + rig.dir() + "/dev-m1", "--mqtt", mqttUrl(rig), "--interval", "3", "--csv",
                     rig.dir(), "--stdout", "jsonl"});
    const auto count = [&] { return sub.payloads(topic("m1", "reading")).size(); };
    // Some ticks into the interval after the next record: replies come one a tick or more.
    const auto intoTheNextInterval = [&] {
        // An ASSERT inside this lambda leaves the lambda, not the test; the failure is recorded
        // all the same.
        const std::size_t records = count();
        ASSERT_TRUE(waitFor([&] { return count() > records; }, 30000)) << rig.loggerErr();
        // Counted only after a new record has appeared. With six ticks to a record and at least
        // one reply a tick, three more replies are three ticks at most, so the caller's change
        // lands inside the interval and not on its edge.
        const std::size_t after = fileLines(replies).size();
        ASSERT_TRUE(waitFor([&] { return fileLines(replies).size() >= after + 3; }, 30000));
    };
    // The first record covers a single tick, so two are awaited before the timing is relied on.
    ASSERT_TRUE(waitFor([&] { return count() >= 2; }, 30000)) << rig.loggerErr();
    intoTheNextInterval();
    // The running interval has seen low ticks already and now gets high ones, which makes its
    // record a mixed one. The call after it waits for that record and moves on into an interval
    // that starts high.
    rig.simControl("m1", "fwd " + std::to_string(high.fwd));
    intoTheNextInterval();
    // A No Sensor spell inside an interval, the low readings again after it.
    rig.simControl("m1", "nosensor on");
    ASSERT_TRUE(waitFor([&] { return sub.lastPayload(topic("m1", "state")) == "no_sensor"; }, 30000));
    const std::size_t spellStart = fileLines(replies).size();
    // Holds the spell for several replies, so that ticks without data really occur in this
    // interval.
    ASSERT_TRUE(waitFor([&] { return fileLines(replies).size() >= spellStart + 3; }, 30000));
    // The low value is set while the sensor is still missing. In the other order a few high
    // readings could follow the sensor's return, and the change would no longer fall across the
    // spell.
    rig.simControl("m1", "fwd " + std::to_string(low.fwd));
    rig.simControl("m1", "nosensor off");
    const std::size_t at = count();
    // Two more records: the one that contains the spell, and one after it.
    ASSERT_TRUE(waitFor([&] { return count() >= at + 2; }, 30000));
    // The files are read after the logger has exited, when nothing more is being written to them.
    rig.logger().signal(SIGTERM);
    ASSERT_EQ(rig.logger().wait(), 0);

    const std::vector<std::string> messages = sub.payloads(topic("m1", "reading"));
    const std::vector<std::string> out = fileLines(rig.dir() + "/logger.out");
    std::vector<std::string> csv = fileLines(rig.dir() + "/m1.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0], vrx::logHeader);
    // With the header gone, csv[i] belongs to messages[i]. The size checks that follow guard the
    // shared index of the three lists.
    csv.erase(csv.begin());
    ASSERT_EQ(messages.size(), csv.size());
    ASSERT_EQ(out.size(), csv.size());
    int mixedCount = 0;
    bool sawGaps = false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i]);
        const Json m = Json::parse(messages[i]);
        // Standard output carries the same message, after the meter's name.
        Json o = Json::parse(out[i]);
        EXPECT_EQ(o["meter"], "m1");
        o.erase("meter");
        EXPECT_EQ(o, m);
        // The log's record is the snapshot, ten fields as ever: the message's own values.
        EXPECT_EQ(std::count(csv[i].begin(), csv[i].end(), ','), 9) << csv[i];
        // The snapshot is the state at the end of the interval, so it must be one of the two
        // levels even where the interval saw both. Anything that is not low is taken as high, and
        // the next line then rejects a value that is neither.
        const Sent& now = m["forward_w"] == low.fwdW ? low : high;
        ASSERT_EQ(m["forward_w"], now.fwdW);
        // The leading comma ties the value to the start of a field, so 20 is not found at the end
        // of 120.
        EXPECT_NE(csv[i].find("," + m["forward_w"].dump()), std::string::npos) << csv[i];
        // Six data ticks a record at 3 s (the first record is the first tick).
        EXPECT_EQ(m["samples"], i == 0 ? 1 : 6);
        // The highest level sent is 60 W, below the 100 W full scale.
        EXPECT_EQ(m["overrange_samples"], 0);
        const bool mixed = m["forward_w_min"] != m["forward_w_max"];
        if (mixed) {
            ++mixedCount;
            EXPECT_EQ(m["forward_w_min"], low.fwdW);
            EXPECT_EQ(m["forward_w_max"], high.fwdW);
            EXPECT_EQ(m["reflected_w_max"], high.rflW);
            // With the reflected power fixed at 0.5 W, less forward power means a higher VSWR:
            // about 1.38 at 20 W against 1.20 at 60 W. The maximum thus comes from the low ticks
            // although forward_w_max comes from the high ones.
            EXPECT_EQ(m["vswr_max"], std::max(low.vswr.get<double>(), high.vswr.get<double>()));
            // The mean of k low and 6 - k high ticks.
            const double mean = m["forward_w_mean"];
            bool fits = false;
            // The test cannot know on which tick the change fell, so each split is accepted. With
            // 20 and 60 W, k = 3 gives (60 + 180) / 6 = 40, and k runs from 1 to 5 because 0 and 6
            // would not be mixed. Neighbouring splits lie about 6.7 W apart, so the tolerance of
            // 0.001 allows for rounding without confusing them.
            for (int k = 1; k < 6; ++k) {
                const double want = (k * low.fwdW.get<double>() + (6 - k) * high.fwdW.get<double>()) / 6;
                fits = fits || std::abs(mean - want) < 0.001;
            }
            EXPECT_TRUE(fits) << mean;
        } else {
            // With minimum and maximum equal, the snapshot, the mean and the extremes must all
            // agree exactly with the one level sent.
            EXPECT_EQ(m["forward_w_min"], now.fwdW);
            EXPECT_EQ(m["forward_w_mean"], now.fwdW);
            EXPECT_EQ(m["reflected_w_max"], now.rflW);
            EXPECT_EQ(m["vswr_max"], now.vswr);
        }
        if (m["gaps"] != 0) sawGaps = true;
    }
    // Low to high inside one interval, and high to low across the spell.
    EXPECT_GE(mixedCount, 2);
    EXPECT_TRUE(sawGaps);
    // The ticks of the No Sensor spell are gaps of exactly one record.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& t) { return Json::parse(t)["gaps"] != 0; }),
              1);
}

}  // namespace
