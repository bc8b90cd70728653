// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using vrx::parsePortAddress;
using vrx::PortAddress;

// One row of the table: an entry as the user might type it and what the parser must make of it.
// Device rows carry port 0 only as a filler, since the test compares ports for network rows alone.
struct Accepted {
    const char* entry;
    PortAddress::Kind kind;
    const char* deviceOrHost;
    int port;
    const char* text;  // how it is written back
};

class AcceptedEntries : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedEntries, ParseToTheirPartsAndWriteBackTheSame) {
    const Accepted& c = GetParam();
    const auto parsed = parsePortAddress(c.entry);
    // An assertion rather than an expectation, because the lines below dereference the address; a
    // refused entry ends this row here and prints the parser's reason.
    ASSERT_TRUE(parsed.address) << c.entry << ": " << parsed.reason;
    EXPECT_EQ(parsed.address->kind, c.kind);
    // Only the fields that belong to the kind are compared, so a row says nothing about what the
    // others hold.
    if (c.kind == PortAddress::Kind::device) {
        EXPECT_EQ(parsed.address->device, c.deviceOrHost);
    } else {
        EXPECT_EQ(parsed.address->host, c.deviceOrHost);
        EXPECT_EQ(parsed.address->port, c.port);
    }
    EXPECT_EQ(parsed.address->text(), c.text);
    // What is written back reads back to the same address.
    EXPECT_EQ(parsePortAddress(parsed.address->text()).address, parsed.address);
}

constexpr auto dev = PortAddress::Kind::device;
constexpr auto net = PortAddress::Kind::network;

INSTANTIATE_TEST_SUITE_P(
    PortAddress, AcceptedEntries,
    ::testing::Values(
        Accepted{"/dev/ttyUSB0", dev, "/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
        Accepted{"  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 ", dev,
                 "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", 0,
                 "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"},
        Accepted{"/dev/pts/7", dev, "/dev/pts/7", 0, "/dev/pts/7"},
        Accepted{"tcp://127.0.0.1:2000", net, "127.0.0.1", 2000, "tcp://127.0.0.1:2000"},
        Accepted{"TCP://Rack-7.site.example:65535", net, "Rack-7.site.example", 65535,
                 "tcp://Rack-7.site.example:65535"},
        Accepted{"tcp://localhost:1", net, "localhost", 1, "tcp://localhost:1"},
        Accepted{"tcp://meter.example.:4001", net, "meter.example.", 4001, "tcp://meter.example.:4001"},
        Accepted{"tcp://[::1]:2000", net, "::1", 2000, "tcp://[::1]:2000"},
        Accepted{"tcp://[fe80::1:2ff:fe03:405]:23", net, "fe80::1:2ff:fe03:405", 23, "tcp://[fe80::1:2ff:fe03:405]:23"},
        Accepted{"tcp://[::ffff:192.0.2.1]:2000", net, "::ffff:192.0.2.1", 2000, "tcp://[::ffff:192.0.2.1]:2000"},
        Accepted{"tcp://255.255.255.255:2000", net, "255.255.255.255", 2000, "tcp://255.255.255.255:2000"},
        Accepted{"tcp://0x1f:80", net, "0x1f", 80, "tcp://0x1f:80"}));  // a name, all letters and digits

struct Refused {
    const char* entry;
    const char* because;  // a piece of the reason the user reads
};

// The twenty-digit port expects the same range message as 65536, so a number too big for the
// integer type must neither wrap into range nor fail in another way.
class RefusedEntries : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedEntries, AreRefusedWithTheirReason) {
    const Refused& c = GetParam();
    const auto parsed = parsePortAddress(c.entry);
    EXPECT_FALSE(parsed.address) << c.entry;
    EXPECT_NE(parsed.reason.find(c.because), std::string::npos) << c.entry << " gave: " << parsed.reason;
}

// Kept in its own layout: one refused entry a line, with the reason it gives.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PortAddress, RefusedEntries,
    ::testing::Values(
        Refused{"", "empty"},
        Refused{"   ", "empty"},
        Refused{"ttyUSB0", "neither a device path"},
        Refused{"COM1", "neither a device path"},
        Refused{"dev/ttyS0", "neither a device path"},
        Refused{"/dev/", "folder"},
        Refused{"/dev/tty\x01S0", "control character"},
        Refused{"udp://host:2000", "only network form"},
        Refused{"tcp://", "no port"},
        Refused{"tcp://host", "no port"},
        Refused{"tcp://host:", "no port"},
        Refused{"tcp://:2000", "no host"},
        Refused{"tcp://host:0", "from 1 to 65535"},
        Refused{"tcp://host:65536", "from 1 to 65535"},
        Refused{"tcp://host:99999999999999999999", "from 1 to 65535"},
        Refused{"tcp://host:+20", "from 1 to 65535"},
        Refused{"tcp://host:20a", "from 1 to 65535"},
        Refused{"tcp://host:2000/path", "more than host and port"},
        Refused{"tcp://user@host:2000", "user name"},
        Refused{"tcp://::1:2000", "in brackets"},
        Refused{"tcp://[::1:2000", "does not close"},
        Refused{"tcp://[::1]", "no port"},
        Refused{"tcp://[1:2:3]:20", "not a host name or an IP address"},
        Refused{"tcp://[::1::2]:20", "not a host name or an IP address"},
        Refused{"tcp://[12345::]:20", "not a host name or an IP address"},
        Refused{"tcp://256.1.1.1:20", "not a host name or an IP address"},
        Refused{"tcp://1.2.3:20", "not a host name or an IP address"},
        Refused{"tcp://-host:20", "not a host name or an IP address"},
        Refused{"tcp://host-:20", "not a host name or an IP address"},
        Refused{"tcp://a..b:20", "not a host name or an IP address"},
        Refused{"tcp://my_meter:20", "not a host name or an IP address"},
        Refused{"tcp://h\xC3\xA9te:20", "not a host name or an IP address"}));
// clang-format on

TEST(PortAddress, PathsUpToTheSystemLimitPassAndLongerOnesAreRefused) {
    // The slash and 4094 letters make 4095 characters, the longest path accepted; the one letter
    // added below makes 4096.
    const std::string atLimit = "/" + std::string(4094, 'a');
    EXPECT_TRUE(parsePortAddress(atLimit).address);
    const auto tooLong = parsePortAddress(atLimit + "a");
    EXPECT_FALSE(tooLong.address);
    // The reason is checked too, so that a refusal on other grounds does not pass for the length
    // limit.
    EXPECT_NE(tooLong.reason.find("longer"), std::string::npos);
}

TEST(PortAddress, HostNamesLongerThanDnsAllowsAreRefused) {
    // 63 characters is the most DNS allows in one label.
    const std::string label(63, 'a');
    EXPECT_TRUE(parsePortAddress("tcp://" + label + ".b:1").address);
    EXPECT_FALSE(parsePortAddress("tcp://" + label + "a.b:1").address);  // a 64-character label
    // Grows by a dot and up to 63 letters a turn: 63, 127, 191, then 62 letters to end at 254.
    // Each label is of legal length, so only the total, one over 253, can cause the refusal.
    std::string name = label;
    while (name.size() < 254) name += "." + std::string(std::min<std::size_t>(63, 253 - name.size()), 'b');
    EXPECT_FALSE(parsePortAddress("tcp://" + name + ":1").address);
}

TEST(PortAddress, ANetworkEntryIsToldApartBeforeItIsParsed) {
    // Only the start of the entry counts, after leading spaces and in any case; the missing port
    // does not matter here.
    EXPECT_TRUE(vrx::looksLikeNetworkAddress(" Tcp://nonsense"));
    // The scheme further along in a path does not make it a network entry.
    EXPECT_FALSE(vrx::looksLikeNetworkAddress("/dev/tcp://x"));
    EXPECT_FALSE(vrx::looksLikeNetworkAddress("tcp:/"));
}

}  // namespace
