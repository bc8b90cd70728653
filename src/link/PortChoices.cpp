// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortChoices.h"

#include <algorithm>
#include <system_error>

#include "base/WireText.h"

namespace vrx {

// Matches serial devices to their udev links by resolving both to a canonical path, and checks
// what was typed for the COM items. The map built here from a folder's links is the lookup table
// for addStableNames, whose results entryForDevice then turns into entry text.
std::map<std::string, std::string> stableNamesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    // Failures come back through ec instead of as exceptions; an error midway ends the loop and
    // keeps the links found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::canonical(it->path(), linkError);
        if (linkError) continue;
        // Two names for one device (by-id and an older by-path copy, say): the first in
        // name order wins, so the choice does not change from one look to the next.
        const std::string link = it->path().string();
        auto [at, inserted] = names.emplace(target.string(), link);
        if (!inserted && link < at->second) at->second = link;
    }
    return names;
}

void addStableNames(std::vector<SerialDeviceInfo>& devices, const std::map<std::string, std::string>& names,
                    const std::map<std::string, std::string>& portNames) {
    for (SerialDeviceInfo& d : devices) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::canonical(d.path, ec);
        // A path that cannot be resolved is looked up as it stands, so the device stays in the
        // list.
        const std::string node = ec ? d.path : canonical.string();
        const auto found = names.find(node);
        d.stableName = found == names.end() ? std::string() : found->second;
        const auto port = portNames.find(node);
        d.portName = port == portNames.end() ? std::string() : port->second;
    }
    // Plain text order, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(devices.begin(), devices.end(),
              [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return a.path < b.path; });
}

std::string entryForDevice(const SerialDeviceInfo& device) {
    return device.stableName.empty() ? device.path : device.stableName;
}

PortEntriesCheck checkPortEntries(const std::array<std::string, 4>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (trimBlanks(entries[i]).empty()) continue;
        const PortAddressParse parsed = parsePortAddress(entries[i]);
        // COM numbers count from 1: a bad entry at index 2 is reported as 3, which leaves 0 free
        // to mean none refused.
        if (!parsed.address) return {static_cast<int>(i) + 1, parsed.reason};
    }
    return {};
}

}  // namespace vrx
