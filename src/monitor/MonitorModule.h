// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Monitor window lives in a module of its own (vrxtool-monitor.so, base/Modules.h), which
// the program loads the first time the window is asked for. The program reaches the window
// through these entry points only, so it does not link the chart and printing libraries.
// Programs that link the window's objects (vrx_monitor_window: tests, benchmarks) have it
// registered from the start and load nothing.

#include "base/MeterSample.h"
#include "base/RegionalSettings.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace vrx {

class MonitorSession;
class TfrmMonitor;

// What the program gives the window as it is made (TfrmMonitor's members of the same names).
struct MonitorHooks {
    std::function<std::string(const MeterSample&)> formatRecord;
    std::function<std::string()> recordHeader;
    RegionalSettings regional;
    std::function<QString()> logFolder;
    std::function<QString()> meterName;
    QWidget* beside = nullptr;
};

// The program holds the window as a pointer it hands back here, and touches nothing in it:
// the window's code, even its type's description, is in the module.
struct MonitorEntry {
    TfrmMonitor* (*make)(MonitorSession& session, const MonitorHooks& hooks);
    void (*show)(TfrmMonitor& window);
    void (*openLogDialog)(TfrmMonitor& window);
    void (*destroy)(TfrmMonitor* window);
};

// Called by the window's own code as it is loaded.
void provideMonitor(const MonitorEntry* entry);

// The entry points, loading the module the first time; null, with `error` saying why, when
// it cannot be loaded.
const MonitorEntry* monitorEntry(std::string& error);

}  // namespace vrx
