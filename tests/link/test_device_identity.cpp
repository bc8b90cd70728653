// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Which device a reconnection opens: the adapter that was lost, wherever it now appears, and
// never another one that took its name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/DeviceIdentity.h"

namespace vrx {
namespace {

using Kind = ReopenChoice::Kind;

// Builds one entry of the device list. byId lands in stableName and byPath in portName; both may
// be left out, and then that name is empty.
SerialDeviceInfo usb(std::string path, std::uint16_t vendor, std::uint16_t product, std::string serial,
                     std::string byId = {}, std::string byPath = {}) {
    SerialDeviceInfo d;
    d.path = std::move(path);
    d.vendorId = vendor;
    d.productId = product;
    d.serialNumber = std::move(serial);
    d.stableName = std::move(byId);
    d.portName = std::move(byPath);
    return d;
}

// ftdiA and ftdiB agree in make, node and socket; the serial number and the by-id name built from
// it differ. A match on the path or on portName would take one for the other.
const SerialDeviceInfo ftdiA = usb("/dev/ttyUSB0", 0x0403, 0x6001, "A10KZ9", "/dev/serial/by-id/usb-FTDI_A10KZ9",
                                   "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0");
const SerialDeviceInfo ftdiB = usb("/dev/ttyUSB0", 0x0403, 0x6001, "B77Q01", "/dev/serial/by-id/usb-FTDI_B77Q01",
                                   "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0");
// Two adapters of one make without serial numbers: only where they are plugged in differs.
const SerialDeviceInfo ch340Port1 =
    usb("/dev/ttyUSB0", 0x1a86, 0x7523, "", "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0",
        "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");

// Takes the device by value, so the shared constants stay as they are. Only the node changes;
// serial number, by-id name and port name go along, as for the same adapter listed under another
// ttyUSB number.
SerialDeviceInfo movedTo(SerialDeviceInfo d, std::string path) {
    d.path = std::move(path);
    return d;
}

// The identity comes from the list entry whose path is the opened node. "/dev/pts/7" and the empty
// path have no entry. "/dev/ttyS0" has one, but without vendor and product, so being listed is not
// enough for usb.
TEST(DeviceIdentity, IsWhatTheSystemSaysOfTheOpenedNodeAndNothingForAPseudoTerminal) {
    const std::vector<SerialDeviceInfo> devices{ftdiA, movedTo(ftdiB, "/dev/ttyUSB1")};
    const DeviceIdentity a = identifyDevice("/dev/ttyUSB0", devices);
    EXPECT_TRUE(a.usb);
    EXPECT_EQ(a.serialNumber, "A10KZ9");
    EXPECT_EQ(a.vendorId, 0x0403);
    EXPECT_EQ(a.productId, 0x6001);
    EXPECT_EQ(a.stableName, ftdiA.stableName);
    EXPECT_EQ(a.describe(), "USB 0403:6001, serial A10KZ9");
    EXPECT_FALSE(identifyDevice("/dev/pts/7", devices).usb);
    SerialDeviceInfo builtIn;  // a serial port on the board: no USB identity
    builtIn.path = "/dev/ttyS0";
    EXPECT_FALSE(identifyDevice("/dev/ttyS0", {builtIn}).usb);
    EXPECT_FALSE(identifyDevice("", devices).usb);
}

// One row is a loss and what is found afterwards. An empty node means the configured path leads
// nowhere now; a node without an entry in now is something other than a listed device.
struct ReopenCase {
    const char* name;
    SerialDeviceInfo lost;              // what was opened at /dev/ttyUSB0
    std::string node;                   // what the configured path resolves to now
    std::vector<SerialDeviceInfo> now;  // the devices present now
    Kind kind;
    std::string path;  // for open
};

// clang-format off
const ReopenCase reopenCases[] = {
    {"SameAdapterSameName", ftdiA, "/dev/ttyUSB0", {ftdiA}, Kind::open, "/dev/ttyUSB0"},
    {"SameAdapterUnderAnotherName", ftdiA, "", {movedTo(ftdiA, "/dev/ttyUSB1")}, Kind::open, "/dev/ttyUSB1"},
    {"AnotherAdapterTookTheNameAndOursIsElsewhere", ftdiA, "/dev/ttyUSB0",
        {ftdiB, movedTo(ftdiA, "/dev/ttyUSB1")}, Kind::open, "/dev/ttyUSB1"},
    {"AnotherAdapterOfTheSameMakeTookTheName", ftdiA, "/dev/ttyUSB0", {ftdiB}, Kind::another, ""},
    {"AnotherMakeTookTheName", ftdiA, "/dev/ttyUSB0", {ch340Port1}, Kind::another, ""},
    {"APseudoTerminalTookTheName", ftdiA, "/dev/ttyUSB0", {}, Kind::another, ""},
    {"NothingThere", ftdiA, "", {}, Kind::absent, ""},
    {"NothingWithTheSerialNumber", ftdiA, "", {movedTo(ftdiB, "/dev/ttyUSB3")}, Kind::absent, ""},
    {"NoSerialNumberSameByIdName", ch340Port1, "", {movedTo(ch340Port1, "/dev/ttyUSB2")}, Kind::open, "/dev/ttyUSB2"},
    {"NoSerialNumberAnotherSocket", ch340Port1, "/dev/ttyUSB0",
        {[] { SerialDeviceInfo d = ch340Port1; d.stableName = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port1";
              // Both names must differ here: with the by-id name alone changed, the unchanged
              // socket could still speak for the lost adapter. Vendor and product agree, and that
              // alone must not open it.
              d.portName += "x"; return d; }()}, Kind::another, ""},
    {"NoSerialNumberOnlyAPortNameSamePort", [] { SerialDeviceInfo d = ch340Port1; d.stableName.clear(); return d; }(), "",
        {[] { SerialDeviceInfo d = movedTo(ch340Port1, "/dev/ttyUSB4"); d.stableName.clear(); return d; }()},
        Kind::open, "/dev/ttyUSB4"},
    {"NoSerialNumberIsNotOneWithASerialNumber", ch340Port1, "/dev/ttyUSB0",
        {[] { SerialDeviceInfo d = ch340Port1; d.serialNumber = "X1"; return d; }()}, Kind::another, ""},
};
// clang-format on

class Reopen : public ::testing::TestWithParam<ReopenCase> {};

// Takes the identity from a list holding just the lost device, then chooses among the devices of
// now. Every lost device must therefore carry the path /dev/ttyUSB0, or it is not found.
TEST_P(Reopen, OpensOnlyTheLostAdapter) {
    const ReopenCase& c = GetParam();
    const DeviceIdentity identity = identifyDevice("/dev/ttyUSB0", {c.lost});
    // Without an identity chooseReopen follows another rule and answers reopenPath, so the row
    // would prove nothing about matching.
    ASSERT_TRUE(identity.usb);
    const ReopenChoice choice = chooseReopen(identity, c.node, c.now);
    EXPECT_EQ(choice.kind, c.kind);
    if (c.kind == Kind::open) {
        EXPECT_EQ(choice.path, c.path);
    }
    // The holder of the name must be described even when the device list is empty, as for the
    // pseudo terminal.
    if (c.kind == Kind::another) {
        EXPECT_FALSE(choice.other.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reopen, ::testing::ValuesIn(reopenCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An adapter without a serial number is described by its by-id name instead. A node that resolves
// but is not listed gets the fixed text.
TEST(Reopen, SaysWhichAdapterHasTheName) {
    const ReopenChoice choice = chooseReopen(identifyDevice("/dev/ttyUSB0", {ftdiA}), "/dev/ttyUSB0", {ch340Port1});
    EXPECT_EQ(choice.kind, Kind::another);
    EXPECT_EQ(choice.other, "USB 1a86:7523, " + ch340Port1.stableName);
    EXPECT_EQ(chooseReopen(identifyDevice("/dev/ttyUSB0", {ftdiA}), "/dev/pts/3", {}).other,
              "a device that is no USB adapter");
}

// With nothing to compare against, the listed ftdiB plays no part, and the answer is neither
// another nor absent.
TEST(Reopen, WithoutAnIdentityThePathIsOpenedAgainWhateverIsThere) {
    const ReopenChoice choice = chooseReopen(DeviceIdentity{}, "/dev/pts/4", {ftdiB});
    EXPECT_EQ(choice.kind, Kind::reopenPath);
}

}  // namespace
}  // namespace vrx
