// The setup editor's link over the program's forms: the meter-link form for the transfers
// and the detectors, the main window for its state and its display timer.
#include <QTimer>

#include <exception>

#include "app/Forms.h"
#include "app/Ui.h"
#include "link/Comm.h"
#include "setups/Setup.h"

namespace vrx {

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

}  // namespace vrx
