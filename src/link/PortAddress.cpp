// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortAddress.h"

#include "base/WireText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace vrx {

namespace {

constexpr std::string_view scheme = "tcp://";
// Linux refuses longer paths with ENAMETOOLONG (PATH_MAX counts the terminating zero).
constexpr std::size_t maxPathLength = 4095;

// Plain ASCII ranges, because the answer of std::isalnum depends on the locale.
bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The empty check matters: all_of is true for an empty range, and isIpv4 relies on a false here to
// refuse the empty part in "1..2.3".
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for an empty string as well; parseNetwork has refused an empty host before it asks.
bool allDigitsAndDots(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// Dotted quad with each part 0 to 255; "1.2.3" or "256.1.1.1" is no address (and, all digits
// and dots, no host name either).
bool isIpv4(std::string_view s) {
    int parts = 0;
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        if (!allDigits(part) || part.size() > 3) return false;
        int value = 0;
        // At most three digits reach this point, so the conversion cannot overflow and its result
        // needs no check. Leading zeros pass and read as decimal: "010" is 10.
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// Enough of RFC 4291 to refuse what is plainly no address: hex groups of up to four digits
// separated by colons, at most one "::", at most eight groups, an optional IPv4 tail.
bool isIpv6(std::string_view s) {
    if (s.size() < 2) return false;
    const std::size_t doubleColon = s.find("::");
    // The second search starts one character on, so ":::" counts as two overlapping "::" and is
    // refused.
    if (doubleColon != std::string_view::npos && s.find("::", doubleColon + 1) != std::string_view::npos) return false;
    int groups = 0;
    std::size_t i = 0;
    // At each turn i stands on a colon or on the first character of a group. In "2001:db8::1" the
    // loop counts 2001, steps over one colon, counts db8, skips "::" as a pair and counts 1: three
    // groups.
    while (i < s.size()) {
        if (s[i] == ':') {
            if (i + 1 < s.size() && s[i + 1] == ':') {
                i += 2;
                continue;
            }
            if (i == 0 || i + 1 == s.size()) return false;  // a lone colon at either end
            ++i;
            continue;
        }
        std::size_t end = s.find(':', i);
        if (end == std::string_view::npos) end = s.size();
        const std::string_view group = s.substr(i, end - i);
        if (end == s.size() && group.find('.') != std::string_view::npos) {
            if (!isIpv4(group)) return false;
            groups += 2;
        } else {
            if (group.empty() || group.size() > 4) return false;
            for (char c : group)
                if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            ++groups;
        }
        i = end;
    }
    // A "::" stands for at least one group of zeros, so at most seven may be written out; "::"
    // alone, with none, is valid. Without it all eight must be there.
    return doubleColon != std::string_view::npos ? groups < 8 : groups == 8;
}

// A DNS name: labels of letters, digits and inner hyphens, 1 to 63 characters each, 253 in
// all. Underscores are refused: the resolver would refuse them later, less clearly.
bool isHostName(std::string_view s) {
    // The length is taken before the final dot goes, so that dot counts towards the 253. Only one
    // dot is removed: "host.." still ends in an empty label and is refused.
    if (s.empty() || s.size() > 253) return false;
    if (s.back() == '.') s.remove_suffix(1);  // a fully qualified name may end in a dot
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view label = s.substr(0, dot);
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!isAsciiLetterOrDigit(c) && c != '-') return false;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

PortAddressParse refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

// rest is what follows the scheme, entry the whole trimmed text, kept for the messages. The checks
// run in order and the first that fails gives the reason.
PortAddressParse parseNetwork(std::string_view rest, std::string_view entry) {
    const std::string quoted = "\"" + std::string(entry) + "\"";
    if (rest.find_first_of("/?#") != std::string_view::npos)
        return refuse(quoted + " has more than host and port after tcp://; write tcp://host:port.");
    if (rest.find('@') != std::string_view::npos) return refuse(quoted + " has a user name; write tcp://host:port.");
    std::string_view host;
    std::string_view portText;
    bool bracketed = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return refuse(quoted + " opens \"[\" for an IPv6 address but does not close it.");
        // For "[::1]:2000" close is 4, so host becomes the three characters "::1" and after
        // becomes ":2000".
        host = rest.substr(1, close - 1);
        bracketed = true;
        const std::string_view after = rest.substr(close + 1);
        if (after.empty() || after.front() != ':') return refuse(quoted + " has no port: write tcp://host:port.");
        portText = after.substr(1);
    } else {
        // Splitting at the last colon leaves any others in the host: "::1:2000" gives host "::1",
        // which earns the hint about brackets instead of a complaint about the port.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return refuse(quoted + " has no port: write tcp://host:port.");
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return refuse(quoted + ": an IPv6 address goes in brackets, as in tcp://[::1]:2000.");
    }
    if (host.empty()) return refuse(quoted + " has no host: write tcp://host:port.");
    if (portText.empty()) return refuse(quoted + " has no port: write tcp://host:port.");
    if (!allDigits(portText)) return refuse(quoted + ": the port must be a number from 1 to 65535.");
    unsigned long port = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars reports an overflow through ec. The range must be checked before the cast below,
    // which would turn 65536 into 0.
    if (ec != std::errc{} || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return refuse(quoted + ": the port must be a number from 1 to 65535.");
    if (bracketed ? !isIpv6(host) : !(isIpv4(host) || (!allDigitsAndDots(host) && isHostName(host))))
        return refuse(quoted + ": \"" + std::string(host) + "\" is not a host name or an IP address.");
    PortAddress address;
    address.kind = PortAddress::Kind::network;
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(port);
    return {address, {}};
}

}  // namespace

bool looksLikeNetworkAddress(std::string_view entry) {
    entry = trimBlanks(entry);
    return entry.size() >= scheme.size() && equalsIgnoringCase(entry.substr(0, scheme.size()), scheme);
}

PortAddressParse parsePortAddress(std::string_view entry) {
    entry = trimBlanks(entry);
    if (entry.empty()) return refuse("The entry is empty: give a device path such as /dev/ttyUSB0 or tcp://host:port.");
    // Comes before the path checks, so an entry with the scheme gets the network messages even
    // when the rest is malformed. Cutting by length works for either case of the scheme.
    if (looksLikeNetworkAddress(entry)) return parseNetwork(entry.substr(scheme.size()), entry);
    const std::string quoted = "\"" + std::string(entry) + "\"";
    if (entry.find("://") != std::string_view::npos)
        return refuse(quoted + ": the only network form is tcp://host:port.");
    if (entry.front() != '/')
        return refuse(quoted +
                      " is neither a device path (starting with /, such as /dev/ttyUSB0) nor tcp://host:port.");
    // Also catches "/" by itself. The test looks at the text alone; whether the path exists is not
    // asked.
    if (entry.back() == '/') return refuse(quoted + " names a folder, not a device.");
    if (entry.size() > maxPathLength)
        return refuse("The device path is longer than the system allows (4095 characters).");
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative where char is
    // signed and being taken for control characters.
    for (char c : entry)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return refuse("The device path holds a control character.");
    // kind keeps its default, device, and host and port stay at theirs, so two parses of one path
    // compare equal.
    PortAddress address;
    address.device = std::string(entry);
    return {address, {}};
}

std::string PortAddress::text() const {
    if (kind == Kind::device) return device;
    // A colon is enough to tell IPv6, as neither a host name nor an IPv4 address that parseNetwork
    // accepts can hold one. The brackets dropped in parsing come back, so the result parses to the
    // same address again.
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(scheme) + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace vrx

namespace vrx {

std::string connectFailureText(ConnectFailure failure, const PortAddress& address, const std::string& detail) {
    const std::string where = address.text();
    switch (failure) {
        case ConnectFailure::refused:
            return "The meter at " + where + " refused the connection: nothing listens on port " +
                   std::to_string(address.port) + " of " + address.host + ".";
        case ConnectFailure::unknownHost:
            return "The meter at " + where + " cannot be reached: the host name \"" + address.host + "\" is not known.";
        case ConnectFailure::timedOut:
            // The 5 seconds are fixed text, not read from a setting; a different time limit needs
            // this sentence changed as well.
            return "The meter at " + where + " did not accept the connection within 5 seconds.";
        case ConnectFailure::other: break;
    }
    // Only this general sentence uses detail. It adds the final full stop itself, so detail should
    // come without one.
    return "Cannot connect to the meter at " + where + (detail.empty() ? std::string(".") : ": " + detail + ".");
}

// Picks the entry without checking it: a malformed one is returned as it is and is refused only by
// parsePortAddress.
ComEntry resolveComEntry(int n, const char* environment, const std::string& saved) {
    if (environment && *environment) return {environment, ComEntry::Source::environment};
    if (!trimBlanks(saved).empty()) return {std::string(trimBlanks(saved)), ComEntry::Source::saved};
    // COM numbers start at 1 and the ttyS devices at 0, so COM1 gives /dev/ttyS0.
    return {"/dev/ttyS" + std::to_string(n - 1), ComEntry::Source::standard};
}

}  // namespace vrx
