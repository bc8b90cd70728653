// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows as main() builds them, driven through the main window's menus,
// with the real meter link and QSerialPort against the simulated meter on a pty.

#include "SimHarness.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/About.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

const std::string promptText =
    "Please select a serial port with the Comm menu item to enable communications with the VRX.";

int count(const MessageRecorder& r, const std::string& text) {
    int n = 0;
    for (const auto& m : r.messages()) n += m.text == text;
    return n;
}

std::string comMenuState() {
    std::string s;
    for (int n = 1; n <= 4; ++n) {
        if (n > 1) s += ' ';
        s += frmMain->comItem(n)->isChecked() ? 'm' : '-';
        s += frmMain->comItem(n)->isEnabled() ? 'e' : '-';
    }
    return s;
}

// Sets VRXTOOL_COMn for the test's life.
class ComVariable {
public:
    ComVariable(int n, const std::string& path) : name_("VRXTOOL_COM" + std::to_string(n)) {
        ::setenv(name_.c_str(), path.c_str(), 1);
    }
    ~ComVariable() { ::unsetenv(name_.c_str()); }

private:
    std::string name_;
};

class ShellE2E : public ::testing::Test {
protected:
    void TearDown() override { destroyForms(); }
    MessageRecorder recorder;
};

// VRXTOOL_SCREENSHOT saves the window as its user sees it: before any port is open that is
// "No VRX", never the texts the panel was built with.
TEST_F(ShellE2E, TheScreenshotIsTheFrameTheUserSees) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("main.png"));
    qputenv("VRXTOOL_SCREENSHOT", file.toLocal8Bit());
    createForms();
    saveMainWindowScreenshot();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }, 10000));
    qunsetenv("VRXTOOL_SCREENSHOT");
    const auto* noVrx = frmMain->findChild<QLabel*>(QStringLiteral("segNoVRX"));
    ASSERT_NE(noVrx, nullptr);
    EXPECT_TRUE(noVrx->isVisible());
    // Nothing changes on the panel while no port is open: the picture is the window now.
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32),
              frmMain->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(ShellE2E, PickingComTwoBringsTheLinkUpAndASecondClickClosesIt) {
    SimHarness sim(SimHarness::Options{false, 2});
    createForms();
    ASSERT_TRUE(waitUntil([&] { return count(recorder, promptText) == 1; }));
    // The item names the device it opens.
    EXPECT_EQ(frmMain->COM21->statusTip().toStdString(), "COM2 opens " + sim.slavePath());
    EXPECT_EQ(frmMain->COM21->toolTip(), frmMain->COM21->statusTip());

    frmMain->COM21->trigger();
    EXPECT_EQ(comMenuState(), "-- me -- --");
    ASSERT_TRUE(waitUntil([&] { return sim.received().find('I') != std::string::npos; }));
    // The meter answers, sends its configuration and its readings reach the main window.
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
    EXPECT_TRUE(frmComm->readings().linked);
    EXPECT_EQ(recorder.messages().size(), 1u);

    frmMain->COM21->trigger();
    EXPECT_EQ(comMenuState(), "-e -e -e -e");
    EXPECT_FALSE(frmComm->isOpen());
    EXPECT_TRUE(waitUntil([&] { return !sim.clientConnected(); }));
}

TEST_F(ShellE2E, MissingAndBusyDevicesAreToldAndLeaveNothingMarked) {
    SimHarness sim;  // COM1
    ComVariable com3(3, "/dev/vrxtool-no-such-device");
    createForms();
    ASSERT_TRUE(waitUntil([&] { return count(recorder, promptText) == 1; }));

    frmMain->COM31->trigger();
    EXPECT_EQ(count(recorder, portNotFoundText), 1);
    EXPECT_EQ(comMenuState(), "-e -e -e -e");

    // Another program holds COM1.
    QSerialPort holder;
    holder.setPortName(QString::fromStdString(sim.slavePath()));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    frmMain->COM11->trigger();
    EXPECT_EQ(count(recorder, portInUseText), 1);
    EXPECT_EQ(comMenuState(), "-e -e -e -e");

    holder.close();
    frmMain->COM11->trigger();
    EXPECT_EQ(comMenuState(), "me -- -- --");
    EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
}

TEST_F(ShellE2E, PullingTheCableUnmarksThePortAndNamesTheDevice) {
    SimHarness sim;
    createForms();
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
    const std::string device = sim.slavePath();
    recorder.clear();

    sim.unplug();
    ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));
    EXPECT_NE(recorder.messages()[0].text.find(device), std::string::npos) << recorder.messages()[0].text;
    EXPECT_EQ(comMenuState(), "-e -e -e -e");
    EXPECT_FALSE(frmComm->isOpen());
    EXPECT_EQ(recorder.messages().size(), 1u);

    // Plugged in again, the port is picked as at start.
    ASSERT_TRUE(sim.replug());
    frmMain->COM11->trigger();
    EXPECT_EQ(comMenuState(), "me -- -- --");
    EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
}

TEST_F(ShellE2E, PromptReturnsAfterTheAboutBoxOnlyWhileNoPortIsMarked) {
    SimHarness sim;
    createForms();
    ASSERT_TRUE(waitUntil([&] { return count(recorder, promptText) == 1; }));
    auto visitAbout = [] {
        aboutForm()->show();
        aboutForm()->activateWindow();
        ASSERT_TRUE(waitUntil([] { return aboutForm()->isActiveWindow(); }));
        aboutForm()->hide();
        frmMain->activateWindow();
        ASSERT_TRUE(waitUntil([] { return frmMain->isActiveWindow(); }));
        e2e::keepRunning(50);
    };
    visitAbout();
    EXPECT_EQ(count(recorder, promptText), 2);
    frmMain->COM11->trigger();
    visitAbout();
    EXPECT_EQ(count(recorder, promptText), 2);
}

TEST_F(ShellE2E, ClosingTheWindowReleasesThePort) {
    SimHarness sim;
    createForms();
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));

    frmMain->Exit1->trigger();
    EXPECT_FALSE(frmMain->isVisible());
    destroyForms();
    EXPECT_TRUE(waitUntil([&] { return !sim.clientConnected(); }));
    // Nothing holds the device or its lock any more.
    QSerialPort next;
    next.setPortName(QString::fromStdString(sim.slavePath()));
    EXPECT_TRUE(next.open(QIODevice::ReadWrite)) << next.errorString().toStdString();
}

}  // namespace
}  // namespace vrx
