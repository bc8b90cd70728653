// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's settings: what the command line and the configuration file give as text, and
// the checked settings the program runs on. Checking is plain C++, so every rule and every
// reason given for a bad option is tested without Qt; the Qt side only collects the texts.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx::logger {

// Where the broker is and where the messages go: mqtt://[user@]host[:port]/prefix or
// mqtts://... A password never appears in the URL.
struct MqttUrl {
    bool tls = false;
    std::string user;    // empty: none
    std::string host;    // without the brackets of an IPv6 address
    int port = 1883;     // 8883 for mqtts
    std::string prefix;  // topic prefix, without a trailing '/'
};

// The URL or the reason it is not one. The reason never repeats the URL's user part.
struct MqttUrlResult {
    std::optional<MqttUrl> url;
    std::string error;
};
MqttUrlResult parseMqttUrl(std::string_view text);

struct MeterSpec {
    std::string name;  // the file name of its log and its topic level
    std::string port;  // a device path or tcp://host:port
};

enum class StdoutFormat { none, csv, jsonl };

// Where the remote view listens: [ADDR:]PORT, the address a literal IPv4 or [IPv6] address.
struct HttpListen {
    std::string address = "127.0.0.1";  // without the brackets of an IPv6 address
    int port = 0;
};
struct HttpListenResult {
    std::optional<HttpListen> listen;
    std::string error;
};
HttpListenResult parseHttpListen(std::string_view text);

struct LoggerSettings {
    std::vector<MeterSpec> meters;
    int intervalSeconds = 1;
    std::string csvDir;  // empty: no log files
    StdoutFormat stdoutFormat = StdoutFormat::none;
    std::optional<MqttUrl> mqtt;
    std::string mqttCaFile;
    std::string mqttPasswordFile;
    std::size_t mqttQueue = 10000;  // messages waiting per meter while the broker is away
    bool haDiscovery = false;
    std::optional<HttpListen> http;  // none: no remote view
    std::string httpPasswordFile;    // empty: no authentication
    std::string httpCert;            // both or neither: TLS
    std::string httpKey;
};

inline constexpr std::size_t defaultMqttQueue = 10000;
inline constexpr std::size_t maxMqttQueue = 1000000;

// The settings as text. Values are keyed by option name without dashes in front
// ("interval", "mqtt-queue", ...); a flag holds "true" or "false". Meters keep their order.
struct RawSettings {
    std::vector<std::pair<std::string, std::string>> meters;  // name, port
    std::map<std::string, std::string> values;
};

// The option names a value may have (the configuration file uses the same keys).
const std::vector<std::string>& valueOptionNames();
bool isFlagOption(std::string_view name);

// "NAME=PORT" split at its first '='; false when there is none.
bool splitMeterArgument(std::string_view text, std::string& name, std::string& port);

// The command line over the configuration file: each value given on top replaces the one
// below; a meter given on top replaces the meter of the same name below, or joins the list.
RawSettings overlay(const RawSettings& below, const RawSettings& top);

struct SettingsResult {
    std::optional<LoggerSettings> settings;
    std::string error;  // one line, the reason, for standard error
};
// Checks every value; `havePassword` says whether a password was given (file or environment).
SettingsResult checkSettings(const RawSettings& raw, bool havePassword);

// The password from a password file's contents: its first line without the line end. Empty
// when there is none.
std::string passwordFromFile(std::string_view contents);

// Whether a name can be a meter's topic level and file name: 1 to 64 letters, digits, '_',
// '-' and '.', not starting with '.'.
bool isValidMeterName(std::string_view name);

}  // namespace vrx::logger
