// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Forms.h"

#include "alarms/AlarmEventText.h"
#include "app/About.h"
#include "app/Settings.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "channel/MeterChannel.h"
#include "display/BigReadoutView.h"
#include "display/QtRegional.h"
#include "link/Ports.h"
#include "logging/Log.h"
#include "logging/LogRecord.h"
#include "monitor/MonitorModule.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendFormat.h"
#include "setups/Password.h"
#include "setups/Setup.h"

#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <array>
#include <exception>
#include <memory>
#include <string>

namespace vrx {

TfrmMain* frmMain = nullptr;
MeterChannel* frmComm = nullptr;
TfrmSetup* frmSetup = nullptr;
TfrmPassword* frmPassword = nullptr;
TfrmAbout* frmAbout = nullptr;
TfrmLogFreq* frmLogFreq = nullptr;
TfrmMonitor* frmMonitor = nullptr;
TfrmPorts* frmPorts = nullptr;
BigReadoutView* frmBigReadout = nullptr;

namespace {

// The setup editor's link: the main window's channel for the transfers, and the hand-back,
// in whose course the main window shows itself again.
SetupEditorLink setupEditorLinkToForms() {
    SetupEditorLink link;
    // A transfer on a port that has gone away throws; for the editor that is a transfer
    // that failed, so it reports it and gives its buttons back.
    link.getSetup = [](int n, std::string& line) {
        if (!frmComm) return false;
        try {
            return frmComm->getSetup(n, line);
        } catch (const std::exception&) {
            return false;
        }
    };
    link.storeSetup = [](int index, const std::string& text) {
        if (!frmComm) return false;
        try {
            return frmComm->storeSetup(index, text);
        } catch (const std::exception&) {
            return false;
        }
    };
    link.giveBack = [] {
        if (frmComm)
            frmComm->giveBack([] {
                if (frmMain) frmMain->show();
            });
    };
    return link;
}

std::unique_ptr<MonitorSession> monitorSession_;

// A window built on first use: `make` builds it the way start-up would (owner, place,
// wiring); it is kept in `form` for the rest of the run and becomes one of the main
// window's other forms, so returning from it brings back the port prompt as before. While
// the program's windows do not exist there is nothing to build it on: null, unless a test
// has put a window of its own in `form`.
template <class T, class Make>
T* builtOnFirstUse(T*& form, Make make) {
    if (!form && frmMain) {
        form = make();
        frmMain->addOtherForm(form);
    }
    return form;
}

}  // namespace

// The windows built on first use. A new window that most runs never open follows the same
// pattern: a global that stays null, and an accessor through builtOnFirstUse that every
// opener calls.

TfrmSetup* setupForm() {
    return builtOnFirstUse(frmSetup, [] {
        // The dialogs belong to the main window so that they open over it.
        auto* editor = new TfrmSetup(frmMain);
        // The lock buttons ask through the password dialog; the transfers and the hand-back
        // on closing go through the link form and the main window.
        editor->passwordDialog = [] { return passwordForm(); };
        editor->link = setupEditorLinkToForms();
        // Its folder and its place from earlier runs, and kept again when they change.
        keepEditorSettings(*editor);
        return editor;
    });
}

TfrmPassword* passwordForm() {
    // Only asked for from the setup editor, while the main window is hidden, so it belongs
    // to the editor and opens over it.
    TfrmSetup* editor = setupForm();
    if (!editor) return frmPassword;
    return builtOnFirstUse(frmPassword, [editor] { return new TfrmPassword(editor); });
}

TfrmAbout* aboutForm() {
    return builtOnFirstUse(frmAbout, [] { return new TfrmAbout(frmMain); });
}

TfrmLogFreq* logFreqForm() {
    return builtOnFirstUse(frmLogFreq, [] { return new TfrmLogFreq(frmMain); });
}

MonitorSession& monitorSession() {
    // Outside createForms()/destroyForms() (a test of one window) there is a session that
    // nobody feeds.
    if (!monitorSession_) monitorSession_ = std::make_unique<MonitorSession>();
    return *monitorSession_;
}

void showMonitor() {
    // Built on first use, from its module: the chart and its libraries cost nothing at start-up.
    std::string error;
    const MonitorEntry* monitor = monitorEntry(error);
    if (!monitor) {
        showMessage("The Monitor cannot be opened: " + error + ".", "Trend and Statistics");
        return;
    }
    if (!frmMonitor) {
        MonitorHooks hooks;
        // The live tab's CSV is written as the log writes its records, and reopened logs are
        // read, with the main window's regional settings.
        // The export's records keep the log's fields, with milliseconds in the time: a record
        // every half second would otherwise repeat the same second.
        hooks.formatRecord = [](const MeterSample& sample) {
            RegionalSettings regional = frmMain ? frmMain->regional : RegionalSettings{};
            regional.longTimeFormat = timePatternWithMilliseconds(regional.longTimeFormat);
            return logRecord(sample, regional);
        };
        hooks.logFolder = [] { return loadShellSettings().logFolder; };
        hooks.meterName = []() -> QString {
            if (!frmComm || !frmComm->isOpen()) return QStringLiteral("no port open");
            const int com = frmComm->comNumber();
            const QString address = QDir::toNativeSeparators(frmComm->address());
            return com > 0 ? QStringLiteral("COM%1 (%2)").arg(com).arg(address) : address;
        };
        hooks.beside = frmMain;
        hooks.recordHeader = [] {
            static const RegionalSettings none;
            return logHeaderLine(frmMain ? frmMain->regional : none);
        };
        if (frmMain) hooks.regional = frmMain->regional;
        frmMonitor = monitor->make(monitorSession(), hooks);
    }
    monitor->show(*frmMonitor);
}

void showBigReadout() {
    if (!frmMain || !frmComm) return;
    if (!frmBigReadout) {
        // The panel's channel and its model: the same samples, units and choices.
        frmBigReadout = new BigReadoutView(frmComm->samples(), frmMain->displayCycle.model());
        frmBigReadout->reconnecting = [] { return frmComm && frmComm->isReconnecting(); };
        frmBigReadout->activeAlarms = [] {
            std::vector<std::string> lines;
            if (!frmMain) return lines;
            for (AlarmKind kind : frmMain->alarms->watch.activeAlarms())
                lines.push_back(alarmReadoutText(kind, frmMain->alarms->watch));
            return lines;
        };
        frmMain->addOtherForm(frmBigReadout);
    }
    frmBigReadout->show();
    frmBigReadout->raise();
    frmBigReadout->activateWindow();
}

void openLogInMonitor() {
    showMonitor();
    std::string error;
    const MonitorEntry* monitor = monitorEntry(error);
    if (monitor && frmMonitor) monitor->openLogDialog(*frmMonitor);
}

void createForms(MeterChannel* channel) {
    // A damaged settings file is told of once and set aside before any window reads it.
    checkProgramSettings();
    // The meter first: the main window is handed its channel.
    frmComm = channel ? channel : new MeterChannel(systemRegionalSettings());
    frmMain = new TfrmMain(*frmComm);
    // The setup editor, the password dialog, the About box and the logging-frequency dialog
    // come when first asked for (setupForm() and the others above).

    // Where each COM item leads and whether a lost port is retried: as the user last chose.
    const PortSettings ports = loadPortSettings();
    for (int n = 1; n <= 4; ++n) frmComm->setComMapping(n, ports.comMappings[static_cast<std::size_t>(n - 1)]);
    frmComm->setAutoReconnect(ports.reconnectAutomatically);
    frmMain->ReconnectAutomatically1->setChecked(ports.reconnectAutomatically);
    frmMain->showComDevices();
    frmMain->editPorts = [] {
        if (!frmPorts) frmPorts = new TfrmPorts(frmMain);
        std::array<QString, 4> current;
        for (int n = 1; n <= 4; ++n) current[static_cast<std::size_t>(n - 1)] = frmComm->comMapping(n);
        const auto chosen = frmPorts->editPorts(current);
        if (!chosen) return;
        for (int n = 1; n <= 4; ++n) frmComm->setComMapping(n, (*chosen)[static_cast<std::size_t>(n - 1)]);
        saveComMappings(*chosen);
        frmMain->showComDevices();
    };
    // The Monitor's event list shows the gap; the log simply has no records for it.
    QObject::connect(frmComm, &MeterChannel::reconnecting, frmMain, [](const QString& address, const QString& reason) {
        monitorSession().events.addEvent(QDateTime::currentMSecsSinceEpoch(),
                                         "Link lost: " + address.toStdString() +
                                             (reason.isEmpty() ? std::string() : " (" + reason.toStdString() + ")") +
                                             ", reconnecting");
    });
    QObject::connect(frmComm, &MeterChannel::anotherDevice, frmMain,
                     [](const QString& address, const QString& other, const QString& expected) {
                         monitorSession().events.addEvent(QDateTime::currentMSecsSinceEpoch(),
                                                          "Not reopened: " + address.toStdString() + " is " +
                                                              other.toStdString() + ", not the lost " +
                                                              expected.toStdString());
                     });
    QObject::connect(frmComm, &MeterChannel::reconnected, frmMain, [](const QString& address) {
        monitorSession().events.addEvent(QDateTime::currentMSecsSinceEpoch(), "Link back: " + address.toStdString());
    });

    // The Monitor records the samples from the start, so the history is there when its
    // window is first opened.
    frmMain->displayCycle.samples.subscribe(monitorSession());
    // The alarms report to the Monitor: every event in its list, the active ones in its
    // banner. Both live from start-up, so the window shows what happened before it opened.
    frmMain->alarms->onEvent = [](const AlarmEvent& e) {
        monitorSession().events.addEvent(e.when.utcMs, alarmEventSummary(e));
    };
    frmMain->alarms->onActiveChanged = [](const std::vector<AlarmKind>& active) {
        std::vector<std::string> texts;
        for (AlarmKind kind : active) texts.push_back(alarmBannerText(kind, frmMain->alarms->watch));
        monitorSession().events.setActiveAlarms(std::move(texts), QDateTime::currentMSecsSinceEpoch());
    };

    // The enabled limits, for the chart's lines.
    monitorSession().alarmLines = [] {
        std::vector<AlarmLine> lines;
        if (!frmMain) return lines;
        const AlarmSettings& s = frmMain->alarms->watch.settings();
        for (AlarmKind kind : allAlarmKinds) {
            if (!s[kind].enabled || isTimeAlarm(kind)) continue;
            AlarmLine line;
            line.value = s[kind].limit;
            line.name = alarmWithLimitText(kind, s[kind].limit);
            switch (kind) {
                case AlarmKind::vswrAbove: line.channel = chVswr; break;
                case AlarmKind::returnLossBelow:
                    line.channel = chReturnLoss;
                    line.value = -line.value;  // the chart shows return loss negative
                    break;
                case AlarmKind::reflectedAbove: line.channel = chRflPower; break;
                default: line.channel = chFwdPower; break;
            }
            lines.push_back(std::move(line));
        }
        return lines;
    };

    // What earlier runs kept, before the first showing acts on the Comm choice.
    frmMain->restoreSettings(loadShellSettings());

    frmMain->show();
    frmMain->activateWindow();
}

namespace {
template <class T>
void destroy(T*& form) {
    delete form;
    form = nullptr;
}
}  // namespace

void destroyForms() {
    destroy(frmPorts);
    destroy(frmBigReadout);
    if (frmMonitor) {
        std::string error;
        if (const MonitorEntry* monitor = monitorEntry(error)) monitor->destroy(frmMonitor);
        frmMonitor = nullptr;
    }
    if (frmMain) {
        frmMain->alarms->onEvent = nullptr;
        frmMain->alarms->onActiveChanged = nullptr;
    }
    if (frmMain && monitorSession_) frmMain->displayCycle.samples.unsubscribe(*monitorSession_);
    monitorSession_.reset();
    destroy(frmLogFreq);
    destroy(frmAbout);
    destroy(frmPassword);
    destroy(frmSetup);
    destroy(frmMain);
    destroy(frmComm);  // closes the serial port
    // Every change is in the file before the program ends or starts again.
    waitForSettingsWrites();
}

}  // namespace vrx
