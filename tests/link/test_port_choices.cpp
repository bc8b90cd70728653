// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Ports dialog's logic: stable names found through a by-id folder of links, the entry
// offered for a device, and the four entries checked together.

#include "link/PortChoices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using vrx::SerialDeviceInfo;

// A scratch folder holding "devices" (plain files) and a by-id folder of links to them.
struct ByIdFolder : ::testing::Test {
    fs::path root;
    ByIdFolder() {
        std::string pattern = (fs::temp_directory_path() / "vrx-byid-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "dev" / "serial" / "by-id");
    }
    ~ByIdFolder() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string device(const std::string& name) {
        const fs::path p = root / "dev" / name;
        std::ofstream(p.string()).put('\0');
        return p.string();
    }
    std::string link(const std::string& name, const fs::path& target) {
        const fs::path p = root / "dev" / "serial" / "by-id" / name;
        fs::create_symlink(target, p);
        return p.string();
    }
    fs::path byId() const { return root / "dev" / "serial" / "by-id"; }
};

TEST_F(ByIdFolder, DevicesGetTheNameTheirLinkGivesThemAndOthersNone) {
    const std::string usb0 = device("ttyUSB0");
    const std::string usb1 = device("ttyUSB1");
    const std::string acm0 = device("ttyACM0");
    // udev writes relative links ("../../ttyUSB0").
    const std::string ftdi = link("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB0");
    const std::string cp210 = link("usb-Silicon_Labs_CP2102_0001-if00-port0", usb1);
    link("usb-gone-if00", "../../ttyUSB9");  // its adapter was pulled out: dangling

    const auto names = vrx::stableNamesIn(byId());
    EXPECT_EQ(names.size(), 2u);

    std::vector<SerialDeviceInfo> devices{{acm0, "", "", "", "", {}, {}, ""},
                                          {usb1, "CP2102", "Silicon Labs", "0001", "", 0x10c4, 0xea60, ""},
                                          {usb0, "FT232R USB UART", "FTDI", "A1B2C3", "", 0x0403, 0x6001, ""}};
    vrx::addStableNames(devices, names);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, acm0);  // sorted by path
    EXPECT_EQ(devices[0].stableName, "");
    EXPECT_EQ(devices[1].path, usb0);
    EXPECT_EQ(devices[1].stableName, ftdi);
    EXPECT_EQ(devices[2].stableName, cp210);

    // What goes into a COM item: the name that stays, else the path.
    EXPECT_EQ(vrx::entryForDevice(devices[1]), ftdi);
    EXPECT_EQ(vrx::entryForDevice(devices[0]), acm0);
}

TEST_F(ByIdFolder, TwoLinksToOneDeviceGiveTheSameOneEveryTime) {
    const std::string usb0 = device("ttyUSB0");
    const std::string b = link("usb-b-port0", usb0);
    link("usb-c-port0", usb0);
    EXPECT_EQ(vrx::stableNamesIn(byId()).at(fs::canonical(usb0).string()), b);
    const std::string a = link("usb-a-port0", usb0);
    EXPECT_EQ(vrx::stableNamesIn(byId()).at(fs::canonical(usb0).string()), a);
}

TEST(PortChoices, NoByIdFolderMeansNoStableNames) {
    EXPECT_TRUE(vrx::stableNamesIn("/nonexistent/vrx/serial/by-id").empty());
}

TEST(PortChoices, TheFirstRefusedEntryIsNamedAndEmptyOnesMeanTheStandardDevice) {
    EXPECT_EQ(vrx::checkPortEntries({"", "  ", "/dev/ttyUSB0", "tcp://rack:4001"}).refusedCom, 0);
    const auto check = vrx::checkPortEntries({"/dev/ttyS0", "tcp://rack", "ttyUSB0", ""});
    EXPECT_EQ(check.refusedCom, 2);
    EXPECT_EQ(check.reason, vrx::parsePortAddress("tcp://rack").reason);
    EXPECT_EQ(vrx::checkPortEntries({"", "", "", "COM4"}).refusedCom, 4);
}

}  // namespace
