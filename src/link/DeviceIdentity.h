// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which USB serial adapter a device name stands for. When an adapter goes away the kernel
// gives its name (/dev/ttyUSB0) to the next one plugged in, so a reconnection must not trust
// the name: it remembers what identifies the adapter it opened (its USB serial number, vendor
// and product, and the names udev gives it under /dev/serial) and opens only that adapter
// again, wherever it now appears. A pseudo-terminal or a device the system says nothing of
// has no identity: its path is simply opened again.

#include <cstdint>
#include <string>
#include <vector>

#include "link/PortChoices.h"

namespace vrx {

struct DeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;
    std::string stableName;  // by-id
    std::string portName;    // by-path
    bool usb = false;        // false: no identity, the path is all there is

    // "USB 0403:6001, serial A10KZ9" (or the by-id name when there is no serial number).
    std::string describe() const;
    bool operator==(const DeviceIdentity&) const = default;
};

// The identity of the device whose node is `node` (the opened path with its links
// resolved), from the system's list of devices; none when it has no USB device there.
DeviceIdentity identifyDevice(const std::string& node, const std::vector<SerialDeviceInfo>& devices);

// Whether `device` is the adapter `identity` remembers: the same serial number, vendor and
// product; without a serial number, the same vendor and product at the same by-id name or,
// lacking one, the same USB port.
bool sameDevice(const DeviceIdentity& identity, const SerialDeviceInfo& device);

struct ReopenChoice {
    enum class Kind {
        reopenPath,  // no identity: open the path as given, when it is there
        open,        // the remembered adapter is at `path`
        absent,      // not there; nothing else has its name either
        another,     // not there, and another device has taken the name (`other` says which)
    };
    Kind kind = Kind::reopenPath;
    std::string path;
    std::string other;
};

// Where to reopen a lost device: `node` is what the configured path resolves to now (empty
// when it does not exist).
ReopenChoice chooseReopen(const DeviceIdentity& identity, const std::string& node,
                          const std::vector<SerialDeviceInfo>& devices);

}  // namespace vrx
