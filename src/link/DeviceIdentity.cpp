// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/DeviceIdentity.h"

#include <cstdio>

namespace vrx {

// Turns a device list into a remembered USB identity and, after a loss, into a decision on where
// to reopen. identifyDevice copies the ids and names listed for a node; chooseReopen later checks
// a fresh list against them through sameDevice, first at the node, then across the whole list. If
// neither matches, it reports the adapter absent or its name taken, with describe supplying the
// text. No state is kept between calls.
std::string DeviceIdentity::describe() const {
    if (!usb) return "a device that is no USB adapter";
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", vendorId, productId);
    std::string text = "USB " + std::string(ids);
    if (!serialNumber.empty())
        text += ", serial " + serialNumber;
    else if (!stableName.empty())
        text += ", " + stableName;
    else if (!portName.empty())
        text += ", " + portName;
    return text;
}

namespace {

const SerialDeviceInfo* deviceAt(const std::string& node, const std::vector<SerialDeviceInfo>& devices) {
    if (node.empty()) return nullptr;
    for (const SerialDeviceInfo& d : devices)
        if (d.path == node) return &d;
    return nullptr;
}

}  // namespace

DeviceIdentity identifyDevice(const std::string& node, const std::vector<SerialDeviceInfo>& devices) {
    DeviceIdentity identity;
    const SerialDeviceInfo* d = deviceAt(node, devices);
    // Both ids are needed: with either missing, usb stays false and chooseReopen falls back to the
    // plain path.
    if (!d || !d->vendorId || !d->productId) return identity;
    identity.usb = true;
    identity.vendorId = *d->vendorId;
    identity.productId = *d->productId;
    identity.serialNumber = d->serialNumber;
    identity.stableName = d->stableName;
    identity.portName = d->portName;
    return identity;
}

bool sameDevice(const DeviceIdentity& identity, const SerialDeviceInfo& device) {
    // The device's ids are optional, and an empty optional equals no number, so a device without
    // ids never matches.
    if (!identity.usb || device.vendorId != identity.vendorId || device.productId != identity.productId) return false;
    if (!identity.serialNumber.empty()) return device.serialNumber == identity.serialNumber;
    // Two adapters of one make without serial numbers differ only by where they are
    // plugged in; udev's by-id name then carries the interface and port number.
    if (!identity.stableName.empty()) return device.serialNumber.empty() && device.stableName == identity.stableName;
    // With no serial number and neither name remembered, nothing matches, not even the same
    // adapter at its old node.
    return !identity.portName.empty() && device.serialNumber.empty() && device.portName == identity.portName;
}

ReopenChoice chooseReopen(const DeviceIdentity& identity, const std::string& node,
                          const std::vector<SerialDeviceInfo>& devices) {
    ReopenChoice choice;
    if (!identity.usb) {
        choice.path = node;
        return choice;
    }
    // Where it was first: an adapter found under two names is opened where it was.
    if (const SerialDeviceInfo* d = deviceAt(node, devices); d && sameDevice(identity, *d)) {
        choice.kind = ReopenChoice::Kind::open;
        choice.path = d->path;
        return choice;
    }
    // An adapter opened as /dev/ttyUSB0 that returns as /dev/ttyUSB1 is found here, and path
    // becomes /dev/ttyUSB1.
    for (const SerialDeviceInfo& d : devices)
        if (sameDevice(identity, d)) {
            choice.kind = ReopenChoice::Kind::open;
            choice.path = d.path;
            return choice;
        }
    if (node.empty()) {
        choice.kind = ReopenChoice::Kind::absent;
        return choice;
    }
    // Also reached when the node exists but is not in the list; other then reads "a device that is
    // no USB adapter".
    choice.kind = ReopenChoice::Kind::another;
    choice.other = identifyDevice(node, devices).describe();
    return choice;
}

}  // namespace vrx
