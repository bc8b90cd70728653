// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The alarms on the main window: the alarm states fed with the display tick's samples, the
// settings (stored, and changed through the Alarms dialog), and what the user sees and gets
// while an alarm is tripped or held: the readout concerned in the alarm colour, the taskbar
// entry asking for attention, the optional sound, the event file beside the log while
// logging is on, and the action on each trip. The Monitor is told of every event and of the
// active alarms through the two hooks.
//
// With every alarm off (the default) nothing of this shows, writes or runs.
//
// It knows the main window only through what it is given (Window): the panel it colours,
// the window its dialog belongs to, the settings file.

#include "alarms/ActionStartBudget.h"
#include "alarms/AlarmEventText.h"
#include "alarms/AlarmRules.h"
#include "alarms/AlarmWatch.h"
#include "base/LogWriter.h"
#include "base/MeterSample.h"
#include "base/RegionalSettings.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;
class QWidget;

namespace vrx {

class AlarmActionRunner;
class DisplayCycle;
class PanelView;
class TfrmAlarms;

class MainWindowAlarms : public QObject, public SampleSubscriber {
    Q_OBJECT
public:
    // What the alarms use of the main window; all of it outlives them.
    struct Window {
        PanelView& panel;  // the readouts and link segments shown in the alarm colour
        // Whether each readout shows a power now: that decides which alarms it shows.
        const DisplayCycle& cycle;
        // The parent of the settings dialog, and what asks the taskbar for attention.
        QWidget* widget;
        const RegionalSettings& regional;  // the dialog's decimal separator
        // The program's settings file, opened afresh for each read or write.
        std::function<std::unique_ptr<QSettings>()> openSettings;
    };

    explicit MainWindowAlarms(Window window);
    ~MainWindowAlarms() override;

    AlarmWatch watch;

    // The stored settings, read once at start; a damaged store is reported once, later.
    void loadSettings();
    // Takes new settings and stores them.
    void applySettings(const AlarmSettings& settings);

    void onSample(const MeterSample& sample) override;
    // "Acknowledge Alarms".
    void acknowledge();
    // "&Alarms...": the settings dialog; new settings on OK.
    void editSettings();
    // Shows the dialog with the settings in force; tests answer in its place.
    std::function<std::optional<AlarmSettings>(const AlarmSettings&)> chooseSettings;

    // Logging went on (with the file it opened) or off: the event file follows it.
    void loggingSwitched(bool on, const std::string& logFileName);
    // "<log>.events.csv" while logging is on, else empty.
    const std::string& eventFileName() const { return eventFileName_; }
    static std::string eventFileNameFor(const std::string& logFileName) { return logFileName + ".events.csv"; }

    // The newest events, for a window opened later.
    static constexpr std::size_t keptEvents = 1000;
    const std::deque<AlarmEvent>& recentEvents() const { return recent_; }
    // Hooks for the Monitor: each event, and the active alarms whenever they, or the state of
    // one (held, acknowledged), change.
    std::function<void(const AlarmEvent&)> onEvent;
    std::function<void(const std::vector<AlarmKind>&)> onActiveChanged;

    // The attention request and the sound; tests count them.
    std::function<void()> alert;
    std::function<void()> beep;
    // How long an action may run; the runner is built on the first action.
    int actionTimeoutMs = 10000;
    // How many actions may start in a minute.
    ActionStartBudget actionBudget;

private:
    void handleEvent(const AlarmEvent& event);
    void startAction(const AlarmAction& action, const AlarmEvent& trip);
    void writeEvent(const AlarmEvent& event);
    // The event file could not be written: no more events go to it until logging is switched
    // on again; the user is told once.
    void eventFileFailed(const std::string& why);
    void refresh();
    AlarmActionRunner& runner();

    Window window_;
    TfrmAlarms* dialog_ = nullptr;
    std::unique_ptr<AlarmActionRunner> runner_;
    // The event file, written by a thread of its own as the log is.
    LogWriter eventWriter_;
    std::string eventFileName_;
    bool eventFileFailed_ = false;
    std::deque<AlarmEvent> recent_;
    std::vector<int> shown_;  // the active alarms with their states, as last told
    int ticksSinceBeep_ = 0;
};

}  // namespace vrx
