// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Ports dialog offers and checks, as plain logic: the serial devices present with
// the stable names udev gives them, and the entries of the four COM items.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/PortAddress.h"

namespace vrx {

struct SerialDeviceInfo {
    std::string path;         // /dev/ttyUSB0
    std::string description;  // as the system describes it ("FT232R USB UART")
    std::string manufacturer;
    std::string serialNumber;               // the USB serial number, empty when it has none
    std::string stableName;                 // /dev/serial/by-id/usb-FTDI_... when udev made one; else empty
    std::optional<std::uint16_t> vendorId;  // USB devices only
    std::optional<std::uint16_t> productId;
    std::string portName;  // /dev/serial/by-path/... (the USB socket) when udev made one; else empty
};

// The links in a by-id folder (udev's /dev/serial/by-id) by the device each resolves to:
// canonical device path -> link path. A missing folder gives none; a dangling link is left out.
std::map<std::string, std::string> stableNamesIn(const std::filesystem::path& folder);

// Fills in stableName from the by-id links and portName from the by-path ones, sorting the
// list by path.
void addStableNames(std::vector<SerialDeviceInfo>& devices, const std::map<std::string, std::string>& names,
                    const std::map<std::string, std::string>& portNames = {});

// The name to put into a COM item for a device: its stable name when it has one (it stays
// the same whichever USB socket the adapter is in), else its path.
std::string entryForDevice(const SerialDeviceInfo& device);

// The dialog's four entries checked together: empty means the standard device. The first
// one refused gives its COM number (1 to 4) and the reason; 0 when all are good.
struct PortEntriesCheck {
    int refusedCom = 0;
    std::string reason;
};
PortEntriesCheck checkPortEntries(const std::array<std::string, 4>& entries);

}  // namespace vrx
