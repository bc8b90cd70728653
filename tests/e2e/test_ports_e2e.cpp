// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Ports dialog and "Reconnect Automatically" as the user meets them in the program's
// windows: the devices listed with their stable names, a COM item mapped to one and opened
// through it, a bad entry refused, the choices kept across a restart, the environment
// variable's override shown; reconnection turned on from the menu, told in the caption and
// in the Monitor's event list, turned off while retrying.

#include "SimHarness.h"
#include "StableName.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Forms.h"
#include "app/Settings.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "link/Ports.h"
#include "monitor/MonitorSession.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

// Runs `act` on the Ports dialog once it is open (from inside its exec), then closes it with
// OK unless `act` did already. Returns whether the dialog ever opened.
bool onPortsDialog(const std::function<void(TfrmPorts&)>& act, bool pressOk = true) {
    bool opened = false;
    // Triggering the menu item blocks inside the dialog's own event loop, so the work has to come
    // from a timer that this loop keeps serving.
    auto* poll = new QTimer(frmMain);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, frmMain, [&opened, poll, act, pressOk] {
        if (!frmPorts || !frmPorts->isVisible()) return;
        // Stopped before `act` runs, because `act` may run an event loop of its own and a further
        // tick would start it a second time. The timer is deleted later since this is its own
        // signal being handled.
        poll->stop();
        poll->deleteLater();
        opened = true;
        act(*frmPorts);
        // OK can be refused because of a bad entry, which leaves the dialog open; the next line
        // then closes it so that the trigger below can return.
        if (pressOk && frmPorts->isVisible()) frmPorts->btnOk->click();
        if (frmPorts->isVisible()) frmPorts->reject();  // never leave it hanging
    });
    poll->start();
    // Returns only after the dialog has closed, so `opened` has its final value on the next line.
    frmMain->Ports1->trigger();
    return opened;
}

// A fixed list, so the result does not depend on the machine's hardware. The first device has no
// stable name and the second has one.
std::vector<SerialDeviceInfo> fakeDevices() {
    return {{"/dev/ttyS0", "ttyS0", "", "", "", {}, {}, ""},
            {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1B2C3",
             "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", 0x0403, 0x6001, ""}};
}

// Each test starts the program anew, and restart() does so again within a test. The simulator and
// the recorder live through a restart, as a meter on the desk would.
class PortsE2E : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override {
        destroyForms();
        ::unsetenv("VRXTOOL_COM1");
    }
    // Starts the program as main() does (again after stop(), for a restart).
    void start() {
        createForms();
        // The prompt comes at every start, restarts included, so it is cleared here and tests see
        // only the messages they cause.
        ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));  // the port prompt
        recorder.clear();
    }
    // Rebuilds all windows in the same process, so a choice still there afterwards did not come
    // from the old windows.
    void restart() {
        destroyForms();
        start();
    }
    // Waits for the panel to reach commData, which needs an answering meter and not merely an open
    // port.
    bool linked() {
        return waitUntil([] { return frmMain->meter.commState == commData; }, 15000);
    }

    SimHarness sim{SimHarness::Options{false, 0}};  // COM items reach it only through the dialog
    MessageRecorder recorder;
};

TEST_F(PortsE2E, ListsTheDevicesAndMapsACommItemThatThenOpensAndIsKeptAcrossARestart) {
    const QString simPath = QString::fromStdString(sim.slavePath());
    // An ASSERT that fails inside the lambda leaves only the lambda. The helper still closes the
    // dialog and the test goes on after it.
    ASSERT_TRUE(onPortsDialog([&](TfrmPorts& d) {
        // The dialog is already open by now, so replacing the source shows nothing until
        // refreshDevices() reads it.
        d.listDevices = fakeDevices;
        d.refreshDevices();
        ASSERT_EQ(d.lbDevices->rowCount(), 2);
        EXPECT_EQ(d.lbDevices->item(1, 0)->text(), "/dev/ttyUSB0");
        EXPECT_EQ(d.lbDevices->item(1, 1)->text(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
        EXPECT_EQ(d.lbDevices->item(1, 2)->text(), "FT232R USB UART");
        EXPECT_EQ(d.lbDevices->item(1, 3)->text(), "FTDI");
        EXPECT_EQ(d.lbDevices->item(1, 4)->text(), "A1B2C3");
        // The arrays count from 0 and COM numbers from 1, so index 2 is the button and field of
        // COM3.
        EXPECT_FALSE(d.btnUse[2]->isEnabled());  // nothing selected yet
        d.lbDevices->selectRow(1);
        ASSERT_TRUE(d.btnUse[2]->isEnabled());
        d.btnUse[2]->click();
        // The button enters the stable name, not /dev/ttyUSB0, whose number can change when
        // devices are plugged in another order.
        EXPECT_EQ(d.txtCom[2]->text(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
        d.txtCom[1]->setText(simPath);
        // The spaces around the address are deliberate: it is expected without them below.
        d.txtCom[3]->setText(QStringLiteral(" tcp://rack7.example.net:4001 "));
        d.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/ports-dialog.png"));
    }));
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(frmComm->addressForCom(2), simPath);
    EXPECT_EQ(frmComm->addressForCom(3), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    EXPECT_EQ(frmComm->addressForCom(4), "tcp://rack7.example.net:4001");
    EXPECT_EQ(frmComm->addressForCom(1), "/dev/ttyS0");  // left empty: the standard device

    frmMain->COM21->trigger();
    EXPECT_TRUE(linked());
    // A second trigger closes the port, so the restart begins with nothing open.
    frmMain->COM21->trigger();

    restart();
    EXPECT_EQ(frmComm->addressForCom(2), simPath);
    EXPECT_EQ(frmComm->addressForCom(4), "tcp://rack7.example.net:4001");
    ASSERT_TRUE(onPortsDialog([&](TfrmPorts& d) {
        // COM1 was left empty and stays empty in the field, though its address resolves to the
        // standard device.
        EXPECT_EQ(d.txtCom[0]->text(), "");
        EXPECT_EQ(d.txtCom[1]->text(), simPath);
        d.txtCom[3]->clear();  // back to the standard device
    }));
    // Standard devices count from 0, so COM4 falls back to ttyS3.
    EXPECT_EQ(frmComm->addressForCom(4), "/dev/ttyS3");
    // The store is read only after pending writes are done; an earlier look could still find the
    // old entry.
    waitForSettingsWrites();
    // Clearing a field removes its key, so no empty value is left behind to be read at the next
    // start.
    EXPECT_FALSE(programSettings().contains(QStringLiteral("Ports/COM4")));
    frmMain->COM21->trigger();
    EXPECT_TRUE(linked());
}

TEST_F(PortsE2E, ABadEntryIsRefusedWithItsReasonAndNothingIsKept) {
    bool stayedOpen = false;
    ASSERT_TRUE(onPortsDialog(
        [&](TfrmPorts& d) {
            // A good entry beside the bad one: COM1 must still be /dev/ttyS0 afterwards, which
            // shows that one refusal holds back all the fields.
            d.txtCom[0]->setText(QStringLiteral("/dev/ttyUSB1"));
            d.txtCom[2]->setText(QStringLiteral("ttyUSB0"));
            // Called directly for its return value, which a click on the button would not give.
            // This is also why the helper is told not to press OK.
            EXPECT_FALSE(d.btnOkClick());
            stayedOpen = d.isVisible();
            // Focus can be checked only if the window is active, which not every display grants,
            // so an inactive window passes as well.
            EXPECT_TRUE(d.txtCom[2]->hasFocus() || !d.isActiveWindow());
            d.btnCancel->click();
        },
        false));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "COM3: " + parsePortAddress("ttyUSB0").reason);
    EXPECT_EQ(recorder.messages()[0].caption, "Ports");
    EXPECT_EQ(frmComm->addressForCom(1), "/dev/ttyS0");
    waitForSettingsWrites();
    EXPECT_FALSE(programSettings().contains(QStringLiteral("Ports/COM1")));
}

TEST_F(PortsE2E, TheEnvironmentVariableWinsAndTheDialogSaysSo) {
    const QString simPath = QString::fromStdString(sim.slavePath());
    ::setenv("VRXTOOL_COM1", simPath.toUtf8().constData(), 1);
    ASSERT_TRUE(onPortsDialog([&](TfrmPorts& d) {
        EXPECT_TRUE(d.lblOverride[0]->isVisible());
        EXPECT_TRUE(d.lblOverride[0]->text().contains(simPath));
        EXPECT_FALSE(d.lblOverride[1]->isVisible());
        // An entry that differs from the variable's path, so that the link made below can only
        // have come through the variable.
        d.txtCom[0]->setText(QStringLiteral("/dev/vrxtool-not-this-one"));
        d.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/ports-dialog-override.png"));
    }));
    // The two calls differ here: comMapping() gives the entry kept from the dialog,
    // addressForCom() the address that will really be opened.
    EXPECT_EQ(frmComm->comMapping(1), "/dev/vrxtool-not-this-one");
    EXPECT_EQ(frmComm->addressForCom(1), simPath);
    frmMain->COM11->trigger();
    EXPECT_TRUE(linked());
}

TEST_F(PortsE2E, ReconnectAutomaticallyIsOffUntilTurnedOnKeptAcrossARestartAndToldInTheCaption) {
    EXPECT_TRUE(frmMain->ReconnectAutomatically1->isCheckable());
    EXPECT_FALSE(frmMain->ReconnectAutomatically1->isChecked());
    EXPECT_FALSE(frmComm->autoReconnect());
    frmMain->ReconnectAutomatically1->trigger();
    EXPECT_TRUE(frmMain->ReconnectAutomatically1->isChecked());
    restart();
    EXPECT_TRUE(frmMain->ReconnectAutomatically1->isChecked());
    EXPECT_TRUE(frmComm->autoReconnect());

    // Gives the simulator a device name that can be taken away and brought back, as if its cable
    // were pulled and plugged in again.
    e2e::StableName device(sim);
    ::setenv("VRXTOOL_COM1", device.path().c_str(), 1);
    // Kept from before the connection, to show that the loss only adds to the caption and that
    // recovery restores it exactly.
    const QString caption = frmMain->windowTitle();
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    // Events are counted from here, after linking, so that whatever connecting has logged does not
    // matter.
    const std::uint64_t eventsBefore = monitorSession().events.addedEvents();
    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    EXPECT_TRUE(frmMain->windowTitle().startsWith(caption));
    EXPECT_TRUE(frmMain->windowTitle().contains(QStringLiteral("COM1 lost")));
    EXPECT_TRUE(frmMain->COM11->isChecked());
    frmMain->Setup1->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/comm-menu-reconnecting.png"));
    ASSERT_EQ(monitorSession().events.addedEvents(), eventsBefore + 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with these words.
    EXPECT_EQ(monitorSession().events.events().back().text.rfind("Link lost", 0), 0u);
    ASSERT_TRUE(device.replug());
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 15000));
    EXPECT_EQ(frmMain->windowTitle(), caption);
    // Two in all since linking: one event for the loss and one for the recovery, with none for the
    // tries between them.
    EXPECT_EQ(monitorSession().events.addedEvents(), eventsBefore + 2);

    // Lost again, and reconnection turned off while it retries: closed, as at a loss.
    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    // Switching the option off ends the retrying at once, so the checks below need no waiting.
    frmMain->ReconnectAutomatically1->trigger();
    EXPECT_FALSE(frmMain->ReconnectAutomatically1->isChecked());
    EXPECT_FALSE(frmComm->isReconnecting());
    EXPECT_FALSE(frmMain->COM11->isChecked());
    EXPECT_TRUE(frmMain->COM21->isEnabled());
    EXPECT_EQ(frmMain->windowTitle(), caption);
    EXPECT_TRUE(recorder.messages().empty());
    // The first restart showed that "on" is kept; this one shows the same for "off".
    restart();
    EXPECT_FALSE(frmMain->ReconnectAutomatically1->isChecked());
}

}  // namespace
}  // namespace vrx
