// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor window's entry points, registered as its code is loaded (the module, or the
// objects linked into a test).
#include "monitor/Monitor.h"
#include "monitor/MonitorModule.h"

namespace vrx {
namespace {

TfrmMonitor* make(MonitorSession& session, const MonitorHooks& hooks) {
    auto* window = new TfrmMonitor(session);
    window->formatRecord = hooks.formatRecord;
    window->recordHeader = hooks.recordHeader;
    window->regional = hooks.regional;
    window->logFolder = hooks.logFolder;
    window->meterName = hooks.meterName;
    window->beside = hooks.beside;
    return window;
}

const MonitorEntry entry = {
    &make,
    [](TfrmMonitor& window) { window.showMonitor(); },
    [](TfrmMonitor& window) { window.openLogDialog(); },
    [](TfrmMonitor* window) { delete window; },
};

const bool registered = (provideMonitor(&entry), true);

}  // namespace
}  // namespace vrx
