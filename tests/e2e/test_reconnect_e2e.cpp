// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic reconnection on a serial device: the simulator's cable pulled out and plugged in
// again, with reconnection on (the link comes back without a click) and off (the loss is
// told and the port stays closed, as it always was).

#include "SimHarness.h"
#include "StableName.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "link/ReconnectPolicy.h"
#include "monitor/MonitorSession.h"
#include "setups/Setup.h"
#include "setups/SetupRecord.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

// Drives the program's forms against simulated meters on pseudo-terminals and checks what the link
// does when the device vanishes and returns. The fixture points COM1 at a stable name for its
// simulator; a test then picks the COM1 menu item, waits for live data, pulls the device and
// watches the channel through signal spies, its state and the messages shown. One test does the
// same with the simulator as a separate process steered through a fifo. FakeAdapters supplies USB
// identities, so a returning device can be told from a stranger under the same name. The forms are
// globals, so they must be created after the COM1 variable is set and destroyed before the
// simulator goes.
class ReconnectE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VRXTOOL_COM1", device.path().c_str(), 1);
        createForms();
        ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));  // the port prompt
        // The prompt belongs to the start, not to the test: with it dropped, tests can demand an
        // empty recorder or count messages from zero.
        recorder.clear();
    }
    // Runs before the fixture's members are destroyed, so the forms let go of the port while the
    // simulator and its name still exist.
    void TearDown() override {
        destroyForms();
        ::unsetenv("VRXTOOL_COM1");
    }
    // Returns false on a timeout instead of failing, so the caller chooses between ASSERT and
    // EXPECT.
    bool linked() {
        return waitUntil([] { return frmMain->meter.commState == commData; }, 15000);
    }

    SimHarness sim{SimHarness::Options{false, 0}};
    // Built from sim, so it must stay declared after it.
    e2e::StableName device{sim};  // what COM1 names
    MessageRecorder recorder;
};

TEST_F(ReconnectE2E, OnTheUnpluggedDeviceIsLookedForEverySecondAndLinksAgainWithoutAClick) {
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    // The spies are made once the link is up, so their counts start at the first loss. They are
    // never reset: the second round below waits for a count of 2.
    QSignalSpy retrying(frmComm, &MeterChannel::reconnecting);
    QSignalSpy back(frmComm, &MeterChannel::reconnected);

    device.unplug();
    ASSERT_TRUE(waitUntil([&] { return retrying.count() == 1; }));
    EXPECT_TRUE(frmComm->isReconnecting());
    EXPECT_EQ(frmComm->reconnectingCom(), 1);
    EXPECT_EQ(frmComm->reconnectPolicy().waitMs(), ReconnectPolicy::devicePollMs);
    // The menu item stays checked through the retries although no meter is there: the port still
    // counts as chosen.
    EXPECT_TRUE(frmMain->COM11->isChecked());
    EXPECT_EQ(frmMain->meter.commState, commNoMeter);
    e2e::keepRunning(1500);  // looked for while absent: no message, no error
    EXPECT_TRUE(recorder.messages().empty());

    QElapsedTimer sinceReplug;
    ASSERT_TRUE(device.replug());
    sinceReplug.start();
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 10000));
    // The reopened port alone is not enough: the meter must deliver data again, so the time
    // recorded below covers both steps.
    ASSERT_TRUE(linked());
    // For the record (no test may hang on timing): the issue asks for under 2 s.
    RecordProperty("replugToLinkMs", static_cast<int>(sinceReplug.elapsed()));
    // The signal carries the stable name, not the pseudo-terminal behind it, which may differ
    // after a replug.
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

// The simulator program keeps a link to its device as udev keeps a /dev/serial/by-id name:
// gone on unplug, pointing at the new pseudo-terminal on replug. COM1 set to it (as
// scripts/run.sh sets it) finds the replugged meter by itself.
TEST(ReconnectThroughTheSimulatorsLink, UnplugAndReplugThroughTheFifoLinkAgain) {
    // Declared before the process, so it is destroyed after it: the folder with the link and the
    // fifo outlasts the simulator even when an ASSERT leaves the test early.
    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("COM1")).toStdString();
    const std::string fifo = dir.filePath(QStringLiteral("control")).toStdString();
    QProcess sim;
    sim.setProgram(QStringLiteral(VRX_SIM_PROGRAM));
    sim.setArguments({QStringLiteral("--no-pace"), QStringLiteral("--link"), QString::fromStdString(link),
                      QStringLiteral("--control"), QString::fromStdString(fifo)});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    ASSERT_TRUE(sim.waitForStarted(10000));
    // Reads the link itself without following it. A missing link gives an empty string through the
    // error code rather than an exception, so it can be polled.
    const auto linkTarget = [&] {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
        return ec ? std::string() : target.string();
    };
    const auto command = [&](const char* line) {
        // With O_NONBLOCK, opening a fifo for writing fails at once when nobody reads it; without
        // it the test would hang if the simulator had died.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string bytes = std::string(line) + "\n";
        // The line goes out in one write, and a short write counts as failure.
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return written;
    };
    // Both are needed before going on: the link for COM1 to lead somewhere, the fifo for the
    // commands.
    ASSERT_TRUE(
        waitUntil([&] { return !linkTarget().empty() && QFileInfo(QString::fromStdString(fifo)).exists(); }, 10000));
    const std::string first = linkTarget();
    // A prefix test: rfind from position 0 can only match at the start, so "/dev/pts/7" gives 0
    // and any other beginning gives npos.
    EXPECT_EQ(first.rfind("/dev/pts/", 0), 0u) << first;

    ::setenv("VRXTOOL_COM1", link.c_str(), 1);
    MessageRecorder recorder;
    createForms();
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 15000));
    QSignalSpy retrying(frmComm, &MeterChannel::reconnecting);
    QSignalSpy back(frmComm, &MeterChannel::reconnected);

    ASSERT_TRUE(command("unplug"));
    ASSERT_TRUE(waitUntil([&] { return retrying.count() == 1; }, 10000));
    // Makes sure the old link is gone before the replug, so the reconnection cannot be credited to
    // a name that never went away.
    EXPECT_TRUE(waitUntil([&] { return linkTarget().empty(); }));
    ASSERT_TRUE(command("replug"));
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 15000));
    EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 15000));
    EXPECT_EQ(back.at(0).at(0).toString().toStdString(), link);
    EXPECT_TRUE(frmMain->COM11->isChecked());

    // The forms go first: with reconnection on, ending the simulator under an open port would be
    // one more loss to them.
    destroyForms();
    ::unsetenv("VRXTOOL_COM1");
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(link)));  // no link left behind
}

TEST_F(ReconnectE2E, ASetupEditorThatHasTheLinkKeepsItAcrossTheReconnection) {
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });  // the state that enables "KNT Setup"
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 15000));
    QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
    // Waits for the fetch to end, so the unplug below meets an idle editor and not a transfer in
    // progress.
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
    // find_first_of looks for either letter, not for the pair: one C or one D sent after the clear
    // fails the test.
    EXPECT_EQ(sim.received().find_first_of("CD"), std::string::npos) << sim.received();

    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring() && frmSetup->btnSend->isEnabled(); }, 30000));
    // Setups count from 1 in the meter and from 0 in the grid: setup 1 is compared with row 0, and
    // so on to the last.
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
    // Checked with no wait between, so the retrying must have stopped by the time trigger()
    // returns.
    EXPECT_FALSE(frmComm->isReconnecting());
    EXPECT_FALSE(frmMain->COM11->isChecked());
    ASSERT_TRUE(device.replug());
    // The device is back, so a retry still alive would have the time to open it.
    e2e::keepRunning(2500);
    // Looked at from both ends: the simulator sees no client, and the channel holds no open port.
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
    // As with the menu item, the stop must be complete when the call returns.
    EXPECT_FALSE(frmComm->isReconnecting());
    ASSERT_TRUE(device.replug());
    e2e::keepRunning(2500);
    EXPECT_FALSE(sim.clientConnected());
}

TEST_F(ReconnectE2E, OffTheLossIsToldOnceAndThePortStaysClosed) {
    // Reconnection is not switched on here, so this also relies on it being off by default.
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    device.unplug();
    ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));
    EXPECT_EQ(recorder.messages()[0].caption, "Serial Port Lost");
    EXPECT_FALSE(frmMain->COM11->isChecked());
    ASSERT_TRUE(device.replug());
    e2e::keepRunning(2500);
    EXPECT_FALSE(sim.clientConnected());
    // Still one message after the replug and the wait, so the loss is not told again.
    EXPECT_EQ(recorder.messages().size(), 1u);
}

// The simulators' terminals listed as USB adapters, the way QSerialPortInfo lists real ones.
class FakeAdapters {
public:
    void add(const std::string& node, const std::string& serial) {
        SerialDeviceInfo d;
        d.path = node;
        // The same vendor and product for all entries: only the serial number, which the stable
        // name repeats, tells two adapters apart.
        d.vendorId = 0x0403;
        d.productId = 0x6001;
        d.serialNumber = serial;
        d.stableName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0";
        // Adding a known node replaces its entry. This matters because the system may reuse a
        // pseudo-terminal number: a newcomer on the lost meter's old node must be listed with its
        // own serial.
        byNode_[node] = d;
    }
    std::vector<SerialDeviceInfo> present() const {
        std::vector<SerialDeviceInfo> list;
        // Existence is checked at each call, so an unplugged simulator drops out of the list by
        // itself while its entry stays in the map.
        for (const auto& [node, d] : byNode_)
            if (std::filesystem::exists(node)) list.push_back(d);
        return list;
    }

private:
    std::map<std::string, SerialDeviceInfo> byNode_;
};

TEST_F(ReconnectE2E, AnotherAdapterThatTakesTheNameIsLeftAloneAndTheLostOneIsFoundUnderItsNewName) {
    FakeAdapters adapters;
    adapters.add(sim.slavePath(), "A10KZ9");
    frmComm->setDeviceLister([&] { return adapters.present(); });
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    EXPECT_EQ(frmComm->deviceIdentity().serialNumber, "A10KZ9");
    // Kept because the title changes while the stranger holds the name; at the end it must read
    // exactly as before.
    const QString caption = frmMain->windowTitle();
    QSignalSpy another(frmComm, &MeterChannel::anotherDevice);
    QSignalSpy back(frmComm, &MeterChannel::reconnected);

    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    // Another adapter is plugged in and takes the name COM1 leads to.
    SimHarness intruder{SimHarness::Options{false, 0}};
    adapters.add(intruder.slavePath(), "B77Q01");
    // Possible only because the unplug removed the name: create_symlink throws if the path already
    // exists.
    std::filesystem::create_symlink(intruder.slavePath(), device.path());
    ASSERT_TRUE(waitUntil([&] { return another.count() == 1; }));
    // The signal's arguments are the name, the adapter found there and the adapter that was lost,
    // in that order.
    EXPECT_EQ(another.at(0).at(0).toString().toStdString(), device.path());
    EXPECT_EQ(another.at(0).at(1).toString(), QStringLiteral("USB 0403:6001, serial B77Q01"));
    EXPECT_EQ(another.at(0).at(2).toString(), QStringLiteral("USB 0403:6001, serial A10KZ9"));
    EXPECT_TRUE(frmMain->windowTitle().contains(QStringLiteral("is another adapter now")));
    EXPECT_EQ(monitorSession().events.events().back().text,
              "Not reopened: " + device.path() +
                  " is USB 0403:6001, serial B77Q01, not the lost USB 0403:6001, "
                  "serial A10KZ9");
    // The total so far: if it is unchanged after the wait, later looks at the same stranger logged
    // nothing.
    const std::uint64_t events = monitorSession().events.addedEvents();
    e2e::keepRunning(2500);  // looked at twice more: left alone, and said once
    EXPECT_FALSE(intruder.clientConnected());
    EXPECT_EQ(another.count(), 1);
    EXPECT_EQ(monitorSession().events.addedEvents(), events);
    EXPECT_EQ(back.count(), 0);

    // The lost adapter comes back under a new name of its own.
    ASSERT_TRUE(sim.replug());
    // The simulator was replugged directly, not through device, so COM1's name still leads to the
    // stranger. The lost adapter can be found only by its identity, under the node listed here.
    adapters.add(sim.slavePath(), "A10KZ9");
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 10000));
    ASSERT_TRUE(linked());
    EXPECT_TRUE(sim.clientConnected());
    EXPECT_FALSE(intruder.clientConnected());
    EXPECT_EQ(frmMain->windowTitle(), caption);
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(ReconnectE2E, APseudoTerminalIsOpenedAgainByItsPathWhateverTakesIt) {
    // No identity: the path is all there is, as it always was.
    frmComm->setDeviceLister([] { return std::vector<SerialDeviceInfo>{}; });
    frmComm->setAutoReconnect(true);
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    // With an empty list there is no USB identity to compare, which is what sets this test apart
    // from the one before.
    EXPECT_FALSE(frmComm->deviceIdentity().usb);
    QSignalSpy back(frmComm, &MeterChannel::reconnected);
    device.unplug();
    ASSERT_TRUE(waitUntil([] { return frmComm->isReconnecting(); }));
    SimHarness other{SimHarness::Options{false, 0}};
    // The same swap of the name as before, but here the newcomer must be accepted.
    std::filesystem::create_symlink(other.slavePath(), device.path());
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 10000));
    // Asked of the second simulator, since the signal alone would not show which one was opened.
    EXPECT_TRUE(waitUntil([&] { return other.clientConnected(); }));
}

}  // namespace
}  // namespace vrx
