// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/NetworkPort.h"

#include "base/Modules.h"

namespace vrx {

namespace {
// Set before any dynamic initialisation, so a registration from a static initialiser holds.
constinit NetworkPortMaker provided = nullptr;
}  // namespace

void provideNetworkPorts(NetworkPortMaker maker) { provided = maker; }

std::unique_ptr<NetworkPort> makeNetworkPort(NetworkPort::Events events, std::string& error) {
    if (!provided && loadModule("vrxtool-tcp.so", error) && !provided)
        error = "vrxtool-tcp.so provides no network port";
    return provided ? provided(std::move(events)) : nullptr;
}

}  // namespace vrx
