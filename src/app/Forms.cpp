#include "app/Forms.h"

#include "alarms/AlarmEventText.h"
#include "app/About.h"
#include "app/Ui.h"
#include "link/Comm.h"
#include "logging/Log.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorSession.h"
#include "setups/Password.h"
#include "setups/Setup.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace vrx {

TfrmMain* frmMain = nullptr;
TfrmComm* frmComm = nullptr;
TfrmSetup* frmSetup = nullptr;
TfrmPassword* frmPassword = nullptr;
TfrmAbout* frmAbout = nullptr;
TfrmLogFreq* frmLogFreq = nullptr;
TfrmMonitor* frmMonitor = nullptr;

namespace {

// The setup editor's link over the program's forms: the meter-link form for the transfers
// and the detectors, the main window for its state and its display timer.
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
    link.enableMeasurementDetectors = [] {
        if (frmComm) frmComm->setMeasurementDetectorsEnabled(true);
    };
    link.flushInBuffer = [] {
        if (frmComm) frmComm->flushInBuffer();
    };
    link.showMainWindow = [] {
        if (frmMain) frmMain->show();
    };
    link.setCommNoMeter = [] {
        if (frmMain) frmMain->meter.commState = commNoMeter;
    };
    link.startDisplayTimer = [] {
        if (frmMain) frmMain->displayTimer->start(500);
    };
    link.resetLink = [] {
        if (frmComm) frmComm->resetLink();
    };
    link.startDataPollTimer = [] {
        if (!frmComm) return;
        frmComm->dataPollTimer().setInterval(500);
        frmComm->dataPollTimer().start();
    };
    return link;
}

std::unique_ptr<MonitorSession> monitorSession_;

}  // namespace

MonitorSession& monitorSession() {
    // Outside createForms()/destroyForms() (a test of one window) there is a session that
    // nobody feeds.
    if (!monitorSession_) monitorSession_ = std::make_unique<MonitorSession>();
    return *monitorSession_;
}

void showMonitor() {
    // Built on first use: the chart and its tables cost nothing at start-up.
    if (!frmMonitor) frmMonitor = new TfrmMonitor(monitorSession());
    frmMonitor->showMonitor();
}

void openLogInMonitor() {
    showMonitor();
}

void createForms() {
    frmMain = new TfrmMain;
    // The link writes the meter's state into the main window, so it comes second.
    frmComm = new TfrmComm(frmMain->meter);
    // The dialogs belong to the main window so that they open over it; the password dialog
    // is only asked for from the setup editor, while the main window is hidden, so it
    // belongs to the editor.
    frmSetup = new TfrmSetup(frmMain);
    frmPassword = new TfrmPassword(frmSetup);
    frmAbout = new TfrmAbout(frmMain);
    frmLogFreq = new TfrmLogFreq(frmMain);
    frmMain->setOtherForms({frmSetup, frmPassword, frmAbout, frmLogFreq});
    // The editor's lock buttons ask through the password dialog; its transfers and the
    // hand-back on closing go through the link form and the main window.
    frmSetup->passwordDialog = frmPassword;
    frmSetup->link = setupEditorLinkToForms();

    TfrmComm* comm = frmComm;
    frmMain->link.openPort = [comm](int n) { return comm->openPort(n); };
    frmMain->link.closePort = [comm] { comm->closePort(); };
    frmMain->link.resetLink = [comm] { comm->resetLink(); };
    // destroyForms() deletes the link form before the main window; whatever the window asks
    // of the link in between finds none.
    QPointer<TfrmComm> live = frmComm;
    frmMain->link.readings = [live]() -> const LinkReadings& {
        static const LinkReadings noLink;
        return live ? live->readings() : noLink;
    };
    frmMain->link.sendInterrogation = [live] {
        if (live) live->sendInterrogation();
    };
    frmMain->link.lendToEditor = [live] {
        if (!live) return;
        live->dataPollTimer().stop();
        live->setMeasurementDetectorsEnabled(false);
        live->flushInBuffer();
    };
    QObject::connect(frmComm, &TfrmComm::portLost, frmMain, &TfrmMain::commPortLost);
    QObject::connect(frmComm, &TfrmComm::connectFailed, frmMain, &TfrmMain::commConnectFailed);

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
        monitorSession().events.setActiveAlarms(std::move(texts));
    };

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
    destroy(frmMonitor);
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
    destroy(frmComm);  // closes the serial port
    destroy(frmMain);
}

}  // namespace vrx
