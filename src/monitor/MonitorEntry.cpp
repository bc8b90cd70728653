// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor window's entry points, registered as its code is loaded (the module, or the
// objects linked into a test).
#include "monitor/Monitor.h"
#include "monitor/MonitorModule.h"

namespace vrx {
namespace {

const MonitorEntry entry = {
    [](MonitorSession& session) { return new TfrmMonitor(session); },
    [](TfrmMonitor& window) { window.showMonitor(); },
    [](TfrmMonitor& window) { window.openLogDialog(); },
};

const bool registered = (provideMonitor(&entry), true);

}  // namespace
}  // namespace vrx
