// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a COM item leads: a serial device (a path such as /dev/ttyUSB0) or a meter behind a
// serial-over-TCP proxy, written tcp://host:port. The TCP stream carries the same bytes as
// the serial line; the line settings belong to the proxy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrx {

struct PortAddress {
    enum class Kind { device, network };
    Kind kind = Kind::device;
    std::string device;      // Kind::device: the path as given
    std::string host;        // Kind::network: a name, an IPv4 address or an IPv6 address (no brackets)
    std::uint16_t port = 0;  // Kind::network: 1 to 65535

    bool isNetwork() const { return kind == Kind::network; }
    // The entry as the user writes it: the path, or tcp://host:port (IPv6 in brackets).
    std::string text() const;
    bool operator==(const PortAddress&) const = default;
};

// An entry parsed, or the reason it is refused (a sentence for the user, naming the part at
// fault). Blanks around the entry are ignored.
struct PortAddressParse {
    std::optional<PortAddress> address;
    std::string reason;
};
PortAddressParse parsePortAddress(std::string_view entry);

// Whether the entry names a network address at all (tcp:// in any case), well-formed or not.
bool looksLikeNetworkAddress(std::string_view entry);

}  // namespace vrx

namespace vrx {

// Why a connection to a network meter failed, and what the user is told: one sentence that
// names the address.
enum class ConnectFailure { refused, unknownHost, timedOut, other };
std::string connectFailureText(ConnectFailure failure, const PortAddress& address, const std::string& detail);

// What COMn leads to, and who said so: the environment variable VRXTOOL_COMn wins over the
// mapping saved from the Ports dialog, which wins over the standard device /dev/ttyS<n-1>.
struct ComEntry {
    enum class Source { environment, saved, standard };
    std::string entry;
    Source source = Source::standard;
};
// n 1 to 4; an empty or unset variable or saved entry counts as none.
ComEntry resolveComEntry(int n, const char* environment, const std::string& saved);

}  // namespace vrx
