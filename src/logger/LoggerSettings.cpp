// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/LoggerSettings.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace vrx::logger {

namespace {

// Digits are checked first because from_chars would also take a leading '-' for a signed type. A
// run of digits too long for long long comes back as an error code, so overflow is false as well.
// Leading zeros pass: "007" gives 7. On false, callers must not use value.
bool parseWhole(std::string_view text, long long& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// ASCII ranges instead of isalnum, so the locale has no say. ':' is left out on purpose: an IPv6
// address without brackets then fails as a host name.
bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// host[:port] or [v6]:port; false with a reason when it is neither.
bool splitHostPort(std::string_view text, std::string& host, int& port, std::string& error) {
    std::string_view portText;
    // Brackets are what keep the colons of an IPv6 address apart from the one before the port, so
    // this form is cut at ']' and not at a colon.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address needs its closing ']'";
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "unexpected text after the IPv6 address";
                return false;
            }
            portText = rest.substr(1);
            // Caught here because an empty portText further down means that no port was given,
            // which is allowed.
            if (portText.empty()) {
                error = "the port after ':' is missing";
                return false;
            }
        }
        // Tests the characters only, not the grouping; '.' is allowed for addresses that end in
        // dotted IPv4 form.
        const bool v6 = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
            return c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (!v6) {
            error = "the host is no IPv6 address";
            return false;
        }
    } else {
        // The last colon splits host from port. Without a colon, substr(0, npos) takes the whole
        // text as host. For "a:b:80" the host becomes "a:b" and is refused below for its colon.
        const std::size_t colon = text.rfind(':');
        host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty()) {
                error = "the port after ':' is missing";
                return false;
            }
        }
        if (host.empty()) {
            error = "the host is missing";
            return false;
        }
        if (!std::all_of(host.begin(), host.end(), isHostChar)) {
            error = "the host name holds a character no host name has";
            return false;
        }
    }
    // With no port in the text, port keeps what the caller put there: the scheme's default for a
    // broker URL, or 0 for callers that require a port. As 0 is refused as a written port, it can
    // only mean "none given".
    if (!portText.empty()) {
        long long value = 0;
        if (!parseWhole(portText, value) || value < 1 || value > 65535) {
            error = "the port must be a number from 1 to 65535";
            return false;
        }
        port = static_cast<int>(value);
    }
    return true;
}

bool isDevicePort(std::string_view port) { return port.find("://") == std::string_view::npos; }

// Returns the reason the port is unusable, or an empty string when it is fine.
std::string checkPort(const std::string& port) {
    if (port.empty()) return "the port is empty";
    // rfind with position 0 can match only at the very start, so it works as a "starts with" test
    // without searching the whole text.
    if (port.rfind("tcp://", 0) == 0) {
        std::string host;
        int portNumber = 0;
        std::string error;
        if (!splitHostPort(std::string_view(port).substr(6), host, portNumber, error)) return error;
        if (portNumber == 0) return "a tcp:// port needs its port number (tcp://host:port)";
        return {};
    }
    if (!isDevicePort(port)) return "a port is a device path or tcp://host:port";
    // A std::string can carry a NUL, but a C path ends at it, so a different path from the one
    // given would be opened.
    if (port.find('\0') != std::string::npos) return "the device path holds a NUL byte";
    return {};
}

// The return value says whether the text is a known word; the truth it stands for goes to value.
// "Off" returns true and sets value to false; "maybe" returns false and leaves value alone.
bool isTrue(const std::string& text, bool& value) {
    static const std::set<std::string> yes{"true", "yes", "on", "1"};
    static const std::set<std::string> no{"false", "no", "off", "0"};
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (yes.count(lower))
        value = true;
    else if (no.count(lower))
        value = false;
    else
        return false;
    return true;
}

}  // namespace

MqttUrlResult parseMqttUrl(std::string_view text) {
    MqttUrlResult result;
    MqttUrl url;
    std::string_view rest;
    if (text.rfind("mqtt://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("mqtts://", 0) == 0) {
        // The TLS default port must be in place before splitHostPort runs, which overwrites it
        // only when the URL names a port.
        url.tls = true;
        url.port = 8883;
        rest = text.substr(8);
    } else {
        result.error = "the broker URL must start with mqtt:// or mqtts://";
        return result;
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // Without a slash the prefix has to be made empty by hand: npos + 1 wraps to 0, and the host
    // would be taken as the prefix.
    std::string_view prefix = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);

    // Splitting at the last '@' puts any extra one into the user part, where it is refused.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        // The messages for the user part are fixed texts, so a password typed into the URL is not
        // echoed to standard error.
        if (user.find(':') != std::string_view::npos) {
            result.error = "the broker URL holds a password: give it in --mqtt-password-file or VRX_MQTT_PASSWORD";
            return result;
        }
        if (user.empty() || user.find('@') != std::string_view::npos) {
            result.error = "the user name before '@' in the broker URL is empty or holds '@'";
            return result;
        }
        url.user = std::string(user);
        authority = authority.substr(at + 1);
    }
    if (!splitHostPort(authority, url.host, url.port, result.error)) {
        result.error = "broker URL: " + result.error;
        return result;
    }
    while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    if (prefix.empty()) {
        result.error = "the broker URL needs a topic prefix (mqtt://host/prefix)";
        return result;
    }
    // '+' and '#' are MQTT's subscription wildcards and may not stand in a topic that is published
    // to.
    if (prefix.find_first_of("+#") != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
        result.error = "the topic prefix must not hold '+', '#' or NUL";
        return result;
    }
    if (prefix.front() == '/' || prefix.find("//") != std::string_view::npos) {
        result.error = "the topic prefix must not have empty levels";
        return result;
    }
    url.prefix = std::string(prefix);
    result.url = std::move(url);
    return result;
}

namespace {

// Takes one part off the front per round. An empty part fails in parseWhole, so "1..2.3" and a
// trailing dot are refused; "1.2.3" passes each part but fails the count of four.
bool isIpv4(std::string_view host) {
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        long long n = 0;
        if (part.size() > 3 || !parseWhole(part, n) || n > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

}  // namespace

HttpListenResult parseHttpListen(std::string_view text) {
    HttpListenResult result;
    HttpListen listen;
    long long port = 0;
    // A bare number is a port and keeps the default loopback address. It must be tried first, as
    // splitHostPort would read "8080" as a host name.
    if (parseWhole(text, port)) {
        if (port < 1 || port > 65535) {
            result.error = "--http: the port must be a number from 1 to 65535";
            return result;
        }
        listen.port = static_cast<int>(port);
        result.listen = listen;
        return result;
    }
    std::string error;
    if (!splitHostPort(text, listen.address, listen.port, error)) {
        result.error = "--http needs [ADDR:]PORT: " + error;
        return result;
    }
    if (listen.port == 0) {
        result.error = "--http needs [ADDR:]PORT: the port is missing";
        return result;
    }
    // A bracketed host has passed the IPv6 check; an unbracketed one must be a dotted quad.
    if (!text.empty() && text.front() != '[' && !isIpv4(listen.address)) {
        result.error = "--http: the address must be an IPv4 address or an IPv6 address in brackets, not a name";
        return result;
    }
    result.listen = listen;
    return result;
}

// checkSettings refuses a name that is not in this list, so a new option has to be added here as
// well as read there.
const std::vector<std::string>& valueOptionNames() {
    static const std::vector<std::string> names{
        "interval",           "csv",        "stdout",       "mqtt", "mqtt-cafile",
        "mqtt-password-file", "mqtt-queue", "ha-discovery", "http", "http-password-file",
        "http-cert",          "http-key"};
    return names;
}

bool isFlagOption(std::string_view name) { return name == "ha-discovery"; }

// An empty name or port passes here, and checkSettings refuses it later. "a=b=c" gives the name
// "a" and the port "b=c".
bool splitMeterArgument(std::string_view text, std::string& name, std::string& port) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    name = std::string(text.substr(0, eq));
    port = std::string(text.substr(eq + 1));
    return true;
}

// A replaced meter keeps its place: A, B below with B, C on top gives A, B with the new port, then
// C.
RawSettings overlay(const RawSettings& below, const RawSettings& top) {
    RawSettings out = below;
    for (const auto& [name, value] : top.values) out.values[name] = value;
    for (const auto& meter : top.meters) {
        auto same =
            std::find_if(out.meters.begin(), out.meters.end(), [&](const auto& m) { return m.first == meter.first; });
        if (same != out.meters.end())
            same->second = meter.second;
        else
            out.meters.push_back(meter);
    }
    return out;
}

// Leaving out '/' keeps the name to one topic level and one path component, and the ban on a
// leading '.' rules out "." and "..".
bool isValidMeterName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Stops at the first problem. Single values are checked before the rules between options, and
// settings is filled only at the very end, so a result with an error has none. Options not given
// keep the defaults of LoggerSettings.
SettingsResult checkSettings(const RawSettings& raw, bool havePassword) {
    SettingsResult result;
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    LoggerSettings s;
    for (const auto& [name, value] : raw.values) {
        if (std::find(valueOptionNames().begin(), valueOptionNames().end(), name) == valueOptionNames().end())
            return fail("unknown setting '" + name + "'");
    }
    // Null means not given, which differs from given but empty. The pointer refers into raw, so
    // nothing is copied.
    auto value = [&](const std::string& name) -> const std::string* {
        const auto it = raw.values.find(name);
        return it == raw.values.end() ? nullptr : &it->second;
    };

    if (raw.meters.empty()) return fail("no meter given: add --meter NAME=PORT");
    std::set<std::string> names;
    std::set<std::string> ports;
    for (const auto& [name, port] : raw.meters) {
        if (!isValidMeterName(name))
            return fail("meter name '" + name +
                        "' is not usable: 1 to 64 letters, digits, '_', '-' or '.', not starting with '.'");
        if (!names.insert(name).second) return fail("meter name '" + name + "' is given twice");
        if (const std::string why = checkPort(port); !why.empty()) return fail("meter " + name + ": " + why);
        // Ports are compared as written.
        if (!ports.insert(port).second) return fail("meter " + name + ": port " + port + " is given twice");
        s.meters.push_back({name, port});
    }

    if (const std::string* v = value("interval")) {
        long long seconds = 0;
        // The upper bound also keeps the cast to int in range, and the doubling to half-second
        // ticks in MeterChannel.
        if (!parseWhole(*v, seconds) || seconds < 1 || seconds > 3600)
            return fail("--interval must be a whole number of seconds from 1 to 3600, not '" + *v + "'");
        s.intervalSeconds = static_cast<int>(seconds);
    }
    if (const std::string* v = value("csv")) {
        // An empty csvDir stands for "no log files", so an empty value would silently turn the log
        // off.
        if (v->empty()) return fail("--csv needs a folder");
        s.csvDir = *v;
    }
    if (const std::string* v = value("stdout")) {
        if (*v == "csv")
            s.stdoutFormat = StdoutFormat::csv;
        else if (*v == "jsonl")
            s.stdoutFormat = StdoutFormat::jsonl;
        else
            return fail("--stdout must be csv or jsonl, not '" + *v + "'");
    }
    if (const std::string* v = value("mqtt")) {
        MqttUrlResult url = parseMqttUrl(*v);
        if (!url.url) return fail(url.error);
        s.mqtt = std::move(url.url);
    }
    if (const std::string* v = value("ha-discovery")) {
        if (!isTrue(*v, s.haDiscovery)) return fail("ha-discovery must be true or false, not '" + *v + "'");
    }
    if (const std::string* v = value("mqtt-queue")) {
        long long n = 0;
        // The limit is cast to signed so that the comparison with n stays between signed values.
        if (!parseWhole(*v, n) || n < 1 || n > static_cast<long long>(maxMqttQueue))
            return fail("--mqtt-queue must be a whole number from 1 to " + std::to_string(maxMqttQueue) + ", not '" +
                        *v + "'");
        s.mqttQueue = static_cast<std::size_t>(n);
    }
    if (const std::string* v = value("mqtt-cafile")) s.mqttCaFile = *v;
    if (const std::string* v = value("mqtt-password-file")) s.mqttPasswordFile = *v;

    // These three are tested by presence, so even an empty value needs a broker. ha-discovery is
    // tested by its value, so an explicit "false" is fine without one.
    if (!s.mqtt) {
        for (const char* name : {"mqtt-cafile", "mqtt-password-file", "mqtt-queue"})
            if (value(name)) return fail(std::string("--") + name + " needs --mqtt");
        if (s.haDiscovery) return fail("--ha-discovery needs --mqtt");
        // A password in the environment without a broker is harmless: nothing uses it.
    } else {
        if (!s.mqttCaFile.empty() && !s.mqtt->tls) return fail("--mqtt-cafile needs an mqtts:// broker URL");
        // MqttPublisher hands a password to the client only along with a user name, so this one
        // would go unused.
        if (havePassword && s.mqtt->user.empty())
            return fail("a password needs a user name in the broker URL (mqtt://user@host/prefix)");
    }
    if (const std::string* v = value("http")) {
        HttpListenResult listen = parseHttpListen(*v);
        if (!listen.listen) return fail(listen.error);
        s.http = listen.listen;
    }
    if (const std::string* v = value("http-password-file")) s.httpPasswordFile = *v;
    if (const std::string* v = value("http-cert")) s.httpCert = *v;
    if (const std::string* v = value("http-key")) s.httpKey = *v;
    if (!s.http) {
        for (const char* name : {"http-password-file", "http-cert", "http-key"})
            if (value(name)) return fail(std::string("--") + name + " needs --http");
    } else if (s.httpCert.empty() != s.httpKey.empty()) {
        // Exactly one of the two is empty here; an option given with an empty value counts as
        // missing.
        return fail("--http-cert and --http-key go together");
    }
    // Meters alone produce nothing: at least one of the four outputs has to be on.
    if (s.csvDir.empty() && s.stdoutFormat == StdoutFormat::none && !s.mqtt && !s.http)
        return fail("nothing to do: give --csv DIR, --stdout csv|jsonl, --mqtt URL or --http [ADDR:]PORT");
    result.settings = std::move(s);
    return result;
}

// Cutting at '\r' as well handles files with CRLF line ends. Spaces are kept as part of the
// password, and without a line end npos takes the whole contents.
std::string passwordFromFile(std::string_view contents) {
    const std::size_t end = contents.find_first_of("\r\n");
    return std::string(contents.substr(0, end));
}

}  // namespace vrx::logger
