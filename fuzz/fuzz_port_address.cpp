// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// parsePortAddress over any entry: never crashes; either an address or a reason, never both
// and never neither; an address written back as the user writes it parses to itself; a
// network address has a host and a port from 1 to 65535; and whether it counts as a network
// entry is the same as looksLikeNetworkAddress says.
#include "link/PortAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const vrx::PortAddressParse parsed = vrx::parsePortAddress(entry);
    if (parsed.address.has_value() == !parsed.reason.empty()) std::abort();
    if (!parsed.address) return 0;
    const vrx::PortAddress& a = *parsed.address;
    if (a.isNetwork() != vrx::looksLikeNetworkAddress(entry)) std::abort();
    if (a.isNetwork() && (a.host.empty() || a.port == 0)) std::abort();
    const vrx::PortAddressParse again = vrx::parsePortAddress(a.text());
    if (!again.address || !(*again.address == a)) std::abort();
    return 0;
}
