// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/MonitorModule.h"

#include "base/Modules.h"

namespace vrx {

namespace {
// Set before any dynamic initialisation, so a registration from a static initialiser holds.
constinit const MonitorEntry* provided = nullptr;
}  // namespace

void provideMonitor(const MonitorEntry* entry) { provided = entry; }

const MonitorEntry* monitorEntry(std::string& error) {
    if (!provided && loadModule("vrxtool-monitor.so", error) && !provided)
        error = "vrxtool-monitor.so provides no Monitor window";
    return provided;
}

}  // namespace vrx
