// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic reconnection on a serial device: the simulator's cable pulled out and plugged in
// again, with reconnection on (the link comes back without a click) and off (the loss is
// told and the port stays closed, as it always was).

#include "SimHarness.h"
#include "StableName.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "link/ReconnectPolicy.h"
#include "setups/Setup.h"
#include "setups/SetupRecord.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

class ReconnectE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VRXTOOL_COM1", device.path().c_str(), 1);
        createForms();
        ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));  // the port prompt
        recorder.clear();
    }
    void TearDown() override {
        destroyForms();
        ::unsetenv("VRXTOOL_COM1");
    }
    bool linked() {
        return waitUntil([] { return frmMain->meter.commState == commData; }, 15000);
    }

    SimHarness sim{SimHarness::Options{false, 0}};
    e2e::StableName device{sim};  // what COM1 names
    MessageRecorder recorder;
};

TEST_F(ReconnectE2E, OnTheUnpluggedDeviceIsLookedForEverySecondAndLinksAgainWithoutAClick) {
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    QSignalSpy retrying(frmComm, &MeterChannel::reconnecting);
    QSignalSpy back(frmComm, &MeterChannel::reconnected);

    device.unplug();
    ASSERT_TRUE(waitUntil([&] { return retrying.count() == 1; }));
    EXPECT_TRUE(frmComm->isReconnecting());
    EXPECT_EQ(frmComm->reconnectingCom(), 1);
    EXPECT_EQ(frmComm->reconnectPolicy().waitMs(), ReconnectPolicy::devicePollMs);
    EXPECT_TRUE(frmMain->COM11->isChecked());
    EXPECT_EQ(frmMain->meter.commState, commNoMeter);
    e2e::keepRunning(1500);  // looked for while absent: no message, no error
    EXPECT_TRUE(recorder.messages().empty());

    QElapsedTimer sinceReplug;
    ASSERT_TRUE(device.replug());
    sinceReplug.start();
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 10000));
    ASSERT_TRUE(linked());
    // For the record (no test may hang on timing): the issue asks for under 2 s.
    RecordProperty("replugToLinkMs", static_cast<int>(sinceReplug.elapsed()));
    EXPECT_EQ(back.at(0).at(0).toString().toStdString(), device.path());
    EXPECT_FALSE(frmComm->isReconnecting());
    EXPECT_EQ(frmComm->comNumber(), 1);
    EXPECT_TRUE(frmMain->COM11->isChecked());
    EXPECT_TRUE(recorder.messages().empty());

    // And a second time, from the start of the schedule.
    device.unplug();
    ASSERT_TRUE(waitUntil([&] { return retrying.count() == 2; }));
    ASSERT_TRUE(device.replug());
    ASSERT_TRUE(waitUntil([&] { return back.count() == 2; }, 10000));
    EXPECT_TRUE(linked());
}

TEST_F(ReconnectE2E, ASetupEditorThatHasTheLinkKeepsItAcrossTheReconnection) {
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });  // the state that enables "KNT Setup"
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 15000));
    QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return frmSetup->btnSend->isEnabled() && !frmSetup->transferring(); }, 30000));

    QSignalSpy back(frmComm, &MeterChannel::reconnected);
    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    ASSERT_TRUE(device.replug());
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 10000));
    // The editor still has the link: no interrogation answered, no polling started.
    EXPECT_FALSE(frmComm->detectorEnabled(Detector::pktInterrogate));
    EXPECT_FALSE(frmComm->detectorEnabled(Detector::pktData));
    EXPECT_TRUE(frmComm->detectorEnabled(Detector::pktSetup));
    sim.clearReceived();
    e2e::keepRunning(1500);
    EXPECT_EQ(sim.received().find_first_of("CD"), std::string::npos) << sim.received();

    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring() && frmSetup->btnSend->isEnabled(); }, 30000));
    for (int n = 1; n <= setupCount; ++n) EXPECT_EQ(sim.setupLine(n), frmSetup->buildSetupLine(n - 1)) << n;
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(ReconnectE2E, PickingTheMarkedItemWhileRetryingStopsAndCloses) {
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    frmMain->COM11->trigger();
    EXPECT_FALSE(frmComm->isReconnecting());
    EXPECT_FALSE(frmMain->COM11->isChecked());
    ASSERT_TRUE(device.replug());
    e2e::keepRunning(2500);
    EXPECT_FALSE(sim.clientConnected());
    EXPECT_FALSE(frmComm->isOpen());
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(ReconnectE2E, TurnedOffWhileRetryingItStopsAndCloses) {
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    frmComm->setAutoReconnect(false);
    EXPECT_FALSE(frmComm->isReconnecting());
    ASSERT_TRUE(device.replug());
    e2e::keepRunning(2500);
    EXPECT_FALSE(sim.clientConnected());
}

TEST_F(ReconnectE2E, OffTheLossIsToldOnceAndThePortStaysClosed) {
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    device.unplug();
    ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));
    EXPECT_EQ(recorder.messages()[0].caption, "Serial Port Lost");
    EXPECT_FALSE(frmMain->COM11->isChecked());
    ASSERT_TRUE(device.replug());
    e2e::keepRunning(2500);
    EXPECT_FALSE(sim.clientConnected());
    EXPECT_EQ(recorder.messages().size(), 1u);
}

}  // namespace
}  // namespace vrx
