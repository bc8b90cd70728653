// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialDevices.h"

#include <QSerialPortInfo>

namespace vrx {

// Turns each port Qt reports into a SerialDeviceInfo, then has addStableNames add the udev names
// and sort the list. The link folders are read afresh on each call, so a newly plugged adapter
// gets its names too.
std::vector<SerialDeviceInfo> systemSerialDevices() {
    std::vector<SerialDeviceInfo> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDeviceInfo d;
        d.path = info.systemLocation().toStdString();
        d.description = info.description().toStdString();
        d.manufacturer = info.manufacturer().toStdString();
        d.serialNumber = info.serialNumber().toStdString();
        // Left unset when Qt has no identifier, so that a missing one is not mistaken for 0.
        if (info.hasVendorIdentifier()) d.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) d.productId = info.productIdentifier();
        devices.push_back(std::move(d));
    }
    addStableNames(devices, stableNamesIn("/dev/serial/by-id"), stableNamesIn("/dev/serial/by-path"));
    return devices;
}

}  // namespace vrx
