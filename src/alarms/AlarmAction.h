// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the user's action when an alarm trips: the program with its arguments as a list (no
// shell ever sees them), the alarm in its environment (VRX_ALARM, VRX_VALUE, VRX_LIMIT,
// VRX_TIME), its output discarded. The processes are started and watched on a thread of
// their own, so a slow start or a hanging program never holds up the window. Each action runs
// in a process group of its own; when the time-out comes the whole group is killed, whether
// the action itself is still running or has left something behind, and so it is when the
// runner goes (at program exit). What became of each run comes back on the runner's thread.

#include "alarms/AlarmRules.h"
#include "alarms/AlarmWatch.h"

#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QThread;

namespace vrx {

class AlarmActionWorker;

// The variables an action gets for the trip `event`, in this order.
std::vector<std::pair<std::string, std::string>> alarmActionEnvironment(const AlarmEvent& event);

class AlarmActionRunner : public QObject {
    Q_OBJECT
public:
    explicit AlarmActionRunner(QObject* parent = nullptr);
    // Kills what is still running and ends the thread.
    ~AlarmActionRunner() override;

    // Starts `action` for the trip `trip`. At most maxRunning groups live at once (an action
    // counts until its time-out or until nothing of it is left); beyond that the run is
    // refused at once, with its reason.
    void run(const AlarmAction& action, const AlarmEvent& trip);

    // The trip an action ran for and what became of it ("exit status 0", "failed to start:
    // ...", "killed after 10 s"), on this object's thread.
    std::function<void(const AlarmEvent& trip, const std::string& outcome)> onDone;

    static constexpr int maxRunning = 8;
    // How long an action may run before it is killed.
    int timeoutMs = 10000;

private:
    QThread* thread_;
    AlarmActionWorker* worker_;
};

}  // namespace vrx
