// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/MainWindowAlarms.h"

#include "alarms/AlarmAction.h"
#include "alarms/AlarmEventText.h"
#include "alarms/AlarmSettingsStore.h"
#include "alarms/AlarmsDialog.h"
#include "base/BackgroundJobs.h"
#include "base/Messages.h"
#include "display/DisplayCycle.h"
#include "display/PanelView.h"

#include <QApplication>
#include <QSettings>

#include <chrono>
#include <utility>

namespace vrx {

namespace {

std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// While an alarm waits for acknowledgement with the sound on, the bell rings every 2 s.
constexpr int ticksPerBeep = 4;

}  // namespace

MainWindowAlarms::MainWindowAlarms(Window window) : watch(monotonicMs), window_(std::move(window)) {
    watch.onEvent = [this](const AlarmEvent& e) { handleEvent(e); };
    // The writer's failures are acted on here, on the window's thread.
    eventWriter_.setFailureWake([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                eventWriter_.deliverFailures([this](std::uint64_t session, LogWriter::Failure, const std::string& why) {
                    // Not for a file that logging has switched away from meanwhile.
                    if (session == eventWriter_.session() && !eventFileName_.empty() && !eventFileFailed_)
                        eventFileFailed(why);
                });
            },
            Qt::QueuedConnection);
    });
    alert = [this] { QApplication::alert(window_.widget, 0); };
    beep = [] { QApplication::beep(); };
    chooseSettings = [this](const AlarmSettings& current) -> std::optional<AlarmSettings> {
        // Built on first use: most runs never open it.
        if (!dialog_) dialog_ = new TfrmAlarms(window_.widget, window_.regional.decimalSeparator);
        return dialog_->editSettings(current);
    };
}

// A write still to come uses what this was given.
MainWindowAlarms::~MainWindowAlarms() { settingsWrites().drain(); }

void MainWindowAlarms::loadSettings() {
    const std::unique_ptr<QSettings> settings = window_.openSettings();
    std::string problem;
    const AlarmSettings s = readAlarmSettings(*settings, problem);
    watch.setSettings(s);
    if (!problem.empty())
        // Not from inside start-up: the box runs an event loop of its own.
        QMetaObject::invokeMethod(
            this, [problem] { showMessage(problem, "Alarm Settings"); }, Qt::QueuedConnection);
}

void MainWindowAlarms::applySettings(const AlarmSettings& s) {
    watch.setSettings(s);
    // Written away from the window: the settings file is rewritten whole on each change.
    settingsWrites().post("Alarms", [this, open = window_.openSettings, s] {
        const std::unique_ptr<QSettings> settings = open();
        writeAlarmSettings(*settings, s);
        settings->sync();
        if (settings->status() == QSettings::NoError) return;
        const std::string text = "The alarm settings could not be saved in " + settings->fileName().toStdString() +
                                 "; they hold until the program ends.";
        QMetaObject::invokeMethod(
            this, [text] { showMessage(text, "Alarm Settings"); }, Qt::QueuedConnection);
    });
    refresh();
}

void MainWindowAlarms::editSettings() {
    if (!chooseSettings) return;
    if (const std::optional<AlarmSettings> s = chooseSettings(watch.settings())) applySettings(*s);
}

void MainWindowAlarms::onSample(const MeterSample& sample) {
    watch.onSample(sample);
    refresh();
    if (watch.settings().sound && watch.anyUnacknowledged()) {
        if (++ticksSinceBeep_ >= ticksPerBeep) {
            ticksSinceBeep_ = 0;
            if (beep) beep();
        }
    }
}

void MainWindowAlarms::acknowledge() {
    watch.acknowledge();
    refresh();
}

void MainWindowAlarms::refresh() {
    const DisplayCycle& cycle = window_.cycle;
    const AlarmMarks m = alarmMarks(watch, cycle.fwdIsPower == 0, cycle.rflIsPower == 0);
    PanelView& panel = window_.panel;
    panel.showAlarm(fwdDisplay, m.fwdReadout);
    panel.showAlarm(rflDisplay, m.rflReadout);
    panel.showAlarm(segNoVRX, m.noVrx);
    panel.showAlarm(segNoSensor, m.noSensor);
    // The hook hears of a change of the set and of any alarm becoming held or acknowledged.
    std::vector<int> shown;
    for (AlarmKind kind : watch.activeAlarms()) {
        const AlarmStatus& st = watch.status(kind);
        shown.push_back(alarmIndex(kind) * 8 + static_cast<int>(st.state) * 2 + (st.acknowledged ? 1 : 0));
    }
    if (shown != shown_) {
        shown_ = std::move(shown);
        if (onActiveChanged) onActiveChanged(watch.activeAlarms());
    }
}

void MainWindowAlarms::handleEvent(const AlarmEvent& e) {
    recent_.push_back(e);
    if (recent_.size() > keptEvents) recent_.pop_front();
    writeEvent(e);
    if (e.type == AlarmEvent::Type::trip) {
        if (alert) alert();
        if (watch.settings().sound && beep) {
            beep();
            ticksSinceBeep_ = 0;
        }
        const AlarmAction& action = watch.settings().action;
        if (!action.program.empty()) startAction(action, e);
    }
    if (onEvent) onEvent(e);
}

void MainWindowAlarms::startAction(const AlarmAction& action, const AlarmEvent& trip) {
    const ActionStartBudget::Verdict verdict = actionBudget.take(monotonicMs());
    if (verdict == ActionStartBudget::Verdict::start) {
        runner().run(action, trip);
        return;
    }
    const std::string bound = std::to_string(actionBudget.perMinute);
    AlarmEvent e = trip;
    e.type = AlarmEvent::Type::action;
    e.detail = "not started: " + bound + " actions started in the last minute";
    // After the trip itself, as an outcome of the runner comes.
    QMetaObject::invokeMethod(
        this,
        [this, e]() mutable {
            e.when = sampleTimeNow();
            handleEvent(e);
        },
        Qt::QueuedConnection);
    if (verdict == ActionStartBudget::Verdict::refusedFirst) {
        const std::string text = "The alarm action has been started " + bound +
                                 " times in the last minute; trips go on being shown and logged, but start no "
                                 "action until fewer than " +
                                 bound +
                                 " have started in a minute.  The alarm event file notes each action "
                                 "not started.";
        QMetaObject::invokeMethod(
            this, [text] { showMessage(text, "Alarm Action"); }, Qt::QueuedConnection);
    }
}

AlarmActionRunner& MainWindowAlarms::runner() {
    if (!runner_) {
        runner_ = std::make_unique<AlarmActionRunner>();
        runner_->onDone = [this](const AlarmEvent& trip, const std::string& outcome) {
            AlarmEvent e = trip;
            e.type = AlarmEvent::Type::action;
            e.when = sampleTimeNow();
            e.detail = outcome;
            handleEvent(e);
        };
    }
    runner_->timeoutMs = actionTimeoutMs;
    return *runner_;
}

void MainWindowAlarms::loggingSwitched(bool on, const std::string& logFileName) {
    eventWriter_.close();
    eventFileFailed_ = false;
    // The file is made with the first event, so a log without alarms gets none beside it.
    eventFileName_ = on ? eventFileNameFor(logFileName) : std::string();
}

void MainWindowAlarms::writeEvent(const AlarmEvent& e) {
    if (eventFileName_.empty() || eventFileFailed_) return;
    if (!eventWriter_.isOpen() && !eventWriter_.open(eventFileName_, std::string(alarmEventHeader))) {
        eventFileFailed(eventWriter_.errorText());
        return;
    }
    if (!eventWriter_.write(alarmEventLine(e))) eventFileFailed("the medium does not keep up with the events");
}

void MainWindowAlarms::eventFileFailed(const std::string& why) {
    // Once per switch-on of logging; the readings log is not touched. The box comes after
    // the event at hand has been handled: it runs an event loop, in which ticks go on.
    if (std::exchange(eventFileFailed_, true)) return;
    eventWriter_.close();
    const std::string text = "The alarm event file \"" + eventFileName_ + "\" cannot be written: " + why +
                             ".  Alarm events are no longer written to it; the log of readings goes on.";
    QMetaObject::invokeMethod(
        this, [text] { showMessage(text, "Alarm Event Log"); }, Qt::QueuedConnection);
}

}  // namespace vrx
