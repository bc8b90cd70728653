// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Network meters end to end: the program's windows as main() builds them, COM1 pointed at
// tcp://127.0.0.1:PORT where the real ser2net serves the simulated meter's pseudo-terminal.
// The link runs over the TCP stream exactly as over the serial line: readings on the panel,
// the setup editor's fetch and send, loss after three unanswered polls; a proxy that goes
// away and comes back is found again when reconnection is on; and each way of failing to
// connect is told with the address.

#include "FaultSupport.h"
#include "NetSupport.h"
#include "SimHarness.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../logging/LogTestFiles.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "link/PortAddress.h"
#include "setups/Setup.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupLine.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::Ser2net;
using e2e::SimHarness;
using e2e::waitUntil;

// Searches the whole panel for the label by object name. A name not found gives "(no label)", so a
// comparison fails with readable text and no null pointer is followed.
std::string shownText(const char* name) {
    auto* l = frmMain->clientArea->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text().toStdString() : std::string("(no label)");
}

// True only when COM1 to COM4 are all unchecked and enabled and the channel is closed, the state
// from which a user can pick any port again.
bool nothingMarked() {
    for (int n = 1; n <= 4; ++n)
        if (frmMain->comItem(n)->isChecked() || !frmMain->comItem(n)->isEnabled()) return false;
    return !frmComm->isOpen();
}

// SetUp() builds the windows and TearDown() destroys them for each test. The members are made
// before SetUp() and go after TearDown(), so the simulator, the proxy and the recorder all outlive
// the windows that use them.
class NetworkE2E : public ::testing::Test {
protected:
    void SetUp() override {
        sim.setReadings(12.5, 0.25);
        createForms();
        frmMain->regional = RegionalSettings{};
        // The prompt arrives through the event loop, so it is waited for and then cleared.
        // Otherwise it would count in tests that expect no message or exactly one.
        ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));  // the port prompt
        recorder.clear();
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is removed after the windows are gone.
        // Left set, it would point COM1 of the next test at this one's address.
        destroyForms();
        ::unsetenv("VRXTOOL_COM1");
    }
    // The last argument lets a later call replace an earlier address, which a test needs when it
    // moves COM1 from one listener to another.
    void pointComOneAt(const QString& address) { ::setenv("VRXTOOL_COM1", address.toUtf8().constData(), 1); }
    // Reports a failed start with ADD_FAILURE because the ASSERT macros cannot be used in a
    // function returning bool. Callers wrap the call in ASSERT_TRUE to end the test there.
    bool startProxy() {
        proxy = std::make_unique<Ser2net>(sim.slavePath());
        if (!proxy->start()) {
            ADD_FAILURE() << proxy->error();
            return false;
        }
        pointComOneAt(proxy->address());
        return true;
    }
    // Runs the event loop until the panel's state is commData or the time is up. It only returns
    // the result, so the caller decides whether a miss ends the test.
    bool linked(int ms = 15000) {
        return waitUntil([] { return frmMain->meter.commState == commData; }, ms);
    }

    // Declared before the proxy and so destroyed after it: the proxy serves this simulator's
    // pseudo-terminal and must not outlast it.
    SimHarness sim{SimHarness::Options{false, 0}};  // no COM item of its own: COM1 goes to the proxy
    std::unique_ptr<Ser2net> proxy;
    MessageRecorder recorder;
};

TEST_F(NetworkE2E, ThroughSer2netTheLinkShowsReadingsAndFetchesAndSendsEverySetup) {
    ASSERT_TRUE(startProxy());
    frmMain->COM11->trigger();
    EXPECT_TRUE(frmMain->COM11->isChecked());
    ASSERT_TRUE(linked());
    // Waited for separately, since the state can change before the label is redrawn. The 12.5
    // given in SetUp() is shown with two decimals.
    EXPECT_TRUE(waitUntil([] { return shownText("fwdDisplay") == "12.50"; }));
    frmMain->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/network-panel.png"));

    // The editor opens only while the meter reports no sensor.
    sim.setSetupLine(5, R"("Five",Y,1.5,2,0.25,0,"2-30","S1","E1",250,"red","")");
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 10000));
    QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
    // A finished fetch is recognised by no transfer running and Send being enabled. The long limit
    // leaves room for every setup to cross the link.
    ASSERT_TRUE(waitUntil(
        [] { return frmSetup->isVisible() && !frmSetup->transferring() && frmSetup->btnSend->isEnabled(); }, 30000));
    for (int r = 0; r < setupCount; ++r)
        EXPECT_EQ(frmSetup->model->readSetupRow(r), decodeSetupLine("1," + sim.setupLine(r + 1)).record) << r;

    // Changes one cell before sending. After the fetch both sides already agree, so without an
    // edit the comparison below could pass with nothing sent.
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(0, SetupGridModel::colCableLoss), QString("1.25")));
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring() && frmSetup->btnSend->isEnabled(); }, 30000));
    for (int n = 1; n <= setupCount; ++n) EXPECT_EQ(sim.setupLine(n), frmSetup->buildSetupLine(n - 1)) << n;
    EXPECT_TRUE(recorder.messages().empty());

    QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = false; });
    EXPECT_TRUE(linked());
}

TEST_F(NetworkE2E, AProxyStoppedAndStartedAgainIsFoundAgainAndLoggingResumesWholeRecords) {
    ASSERT_TRUE(startProxy());
    frmComm->setAutoReconnect(true);
    test::ScratchFolder dir;
    const std::string path = dir.file("vrx.log");
    // Stands in for the file dialog, which would otherwise wait for a user. The frequency choice
    // below is answered the same way.
    frmMain->chooseLogFile = [&] { return std::optional<std::string>(path); };
    frmMain->LogFile1->trigger();
    frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
    frmMain->Frequency1->trigger();
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    frmMain->Active1->trigger();
    // Counts complete lines, the header among them, so the 4 waited for below means the header and
    // three records.
    const auto records = [&] { return e2e::crlfLines(test::readWhole(path)).size(); };
    ASSERT_TRUE(waitUntil([&] { return records() >= 4; }, 15000));

    // Both spies are attached before the proxy stops, so neither signal can slip by unseen.
    QSignalSpy retrying(frmComm, &MeterChannel::reconnecting);
    QSignalSpy back(frmComm, &MeterChannel::reconnected);
    proxy->stop();
    ASSERT_TRUE(waitUntil([&] { return retrying.count() == 1; }, 10000));
    EXPECT_EQ(retrying.at(0).at(0).toString(), proxy->address());
    EXPECT_TRUE(frmMain->COM11->isChecked());
    EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commNoMeter; }));
    // Taken once the panel has given up the meter, so the three further records waited for below
    // have to come after the loss.
    const std::size_t beforeGap = records();

    ASSERT_TRUE(proxy->start());
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 40000));
    // The reconnected signal speaks for the connection only; the meter behind it still has to
    // answer before records can follow.
    ASSERT_TRUE(linked());
    ASSERT_TRUE(waitUntil([&] { return records() >= beforeGap + 3; }, 15000));
    // A second trigger switches logging off, so the file no longer grows while it is read and
    // checked.
    frmMain->Active1->trigger();

    std::string tail;
    // The tail takes whatever follows the last line ending. Empty means the final record was
    // written whole.
    const std::vector<std::string> lines = e2e::crlfLines(test::readWhole(path), &tail);
    EXPECT_EQ(tail, "");
    EXPECT_EQ(lines[0] + "\r\n", test::headerLine);
    // Starts at 1 to pass over the header. A record cut short or run into the next one by the loss
    // would have a different number of fields.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(e2e::fieldCount(lines[i]), 10u) << lines[i];
    // Still one after the whole gap: the loss is announced once, not again for each try that
    // fails.
    EXPECT_EQ(retrying.count(), 1);
    EXPECT_TRUE(recorder.messages().empty());  // told in the caption, not in a box
}

// Builds the proxy without starting it, so startProxy() is not used here. The address is already
// known at that point, and the channel is given it directly instead of through a COM item.
TEST_F(NetworkE2E, AProxyNotThereYetIsTriedUntilItIsWithoutAWordToTheUser) {
    // A program without a window starts before the proxy is up and keeps trying.
    proxy = std::make_unique<Ser2net>(sim.slavePath());
    QSignalSpy back(frmComm, &MeterChannel::reconnected);
    frmComm->retryAddress(proxy->address());
    ASSERT_TRUE(waitUntil([] { return frmComm->reconnectPolicy().attempts() >= 2; }, 10000));  // refused twice
    EXPECT_TRUE(frmComm->isReconnecting());
    ASSERT_TRUE(proxy->start());
    ASSERT_TRUE(waitUntil([&] { return back.count() == 1; }, 40000));
    EXPECT_TRUE(linked());
    EXPECT_EQ(frmComm->address(), proxy->address());
    EXPECT_TRUE(recorder.messages().empty());
}

// One way of failing to connect: the name becomes the end of the test's name, the failure picks
// the address and the expected text.
struct ConnectFailureCase {
    const char* name;
    ConnectFailure failure;
};

class ConnectFailures : public NetworkE2E, public ::testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(ConnectFailures, AreToldWithTheAddressAndLeaveNothingMarked) {
    const ConnectFailureCase& c = GetParam();
    // Declared outside the switch, like the reservation below, so that both still hold their ports
    // while the connection is being tried.
    std::unique_ptr<e2e::UnansweringListener> silentHost;
    const test::PortReservation nobodyListens;
    QString address;
    switch (c.failure) {
        // The port is reserved but has no listener, so the local system turns the connection down.
        case ConnectFailure::refused: address = QStringLiteral("tcp://127.0.0.1:%1").arg(nobodyListens.port()); break;
        // The ending .invalid is reserved for names that never resolve, so the lookup has to fail
        // on any network.
        case ConnectFailure::unknownHost: address = QStringLiteral("tcp://vrxtool-no-such-host.invalid:2000"); break;
        case ConnectFailure::timedOut:
            silentHost = std::make_unique<e2e::UnansweringListener>();
            ASSERT_NE(silentHost->port(), 0);
            address = QStringLiteral("tcp://127.0.0.1:%1").arg(silentHost->port());
            break;
        case ConnectFailure::other: break;
    }
    pointComOneAt(address);
    QSignalSpy failed(frmComm, &MeterChannel::connectFailed);
    frmMain->COM11->trigger();
    // Connecting goes on in the background: the item is marked and the window keeps going.
    EXPECT_TRUE(frmMain->COM11->isChecked());
    // The limit has to be longer than the channel's own connect time-out, or the timedOut case
    // would end before its message came.
    ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }, 20000));
    ASSERT_EQ(recorder.messages().size(), 1u);
    const auto parsed = parsePortAddress(address.toStdString());
    // The expected text is built from the parsed address, so this proves both the kind of failure
    // and the address told. Dereferencing it relies on each address above being well formed.
    EXPECT_EQ(recorder.messages()[0].text, connectFailureText(c.failure, *parsed.address, ""));
    EXPECT_EQ(recorder.messages()[0].caption, networkErrorCaption);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(nothingMarked());
    EXPECT_EQ(frmMain->meter.commState, commNoMeter);
}

// The last argument names the tests after their case, as in
// AreToldWithTheAddressAndLeaveNothingMarked/refused. Such names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(NetworkE2E, ConnectFailures,
                         ::testing::Values(ConnectFailureCase{"refused", ConnectFailure::refused},
                                           ConnectFailureCase{"unknownHost", ConnectFailure::unknownHost},
                                           ConnectFailureCase{"timedOut", ConnectFailure::timedOut}),
                         [](const auto& p) { return std::string(p.param.name); });

// The address has no port number, so parsing already fails. The message is checked straight after
// the trigger, without waiting, because no connection is tried.
TEST_F(NetworkE2E, AMalformedAddressIsRefusedAtOnceWithItsReason) {
    pointComOneAt(QStringLiteral("tcp://meter"));
    frmMain->COM11->trigger();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "COM1 leads nowhere: " + parsePortAddress("tcp://meter").reason);
    EXPECT_TRUE(nothingMarked());
}

TEST_F(NetworkE2E, AListenerThatNeverAnswersIsNoMeterAndALinkedMeterFallingSilentIsLostAfterThreePolls) {
    // Something accepts the connection and says nothing: as a serial line with no meter.
    QTcpServer mute;
    // Port 0 lets the system choose a free one, which serverPort() then gives for the address.
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    QByteArray heard;
    QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&] {
        QTcpSocket* s = mute.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &heard] { heard += s->readAll(); });
    });
    pointComOneAt(QStringLiteral("tcp://127.0.0.1:%1").arg(mute.serverPort()));
    frmMain->COM11->trigger();
    // Three of these bytes show that the channel went on sending without an answer, so the state
    // is checked after real silence and not just after connecting.
    ASSERT_TRUE(waitUntil([&] { return heard.count('I') >= 3; }, 15000));
    EXPECT_EQ(frmMain->meter.commState, commNoMeter);
    EXPECT_TRUE(frmComm->isOpen());
    EXPECT_TRUE(frmMain->COM11->isChecked());
    EXPECT_TRUE(recorder.messages().empty());
    // Triggering the checked item again closes the port, which frees COM1 for the second half with
    // its new address.
    frmMain->COM11->trigger();
    EXPECT_FALSE(frmComm->isOpen());

    // A meter that stops answering behind the proxy: lost by the three-missed-polls rule,
    // the connection itself stays up, and the meter is found again when it answers.
    ASSERT_TRUE(startProxy());
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    // Only the meter goes quiet; the proxy and its TCP connection stay, so the loss can be noticed
    // only from missing replies.
    sim.setFaults([](MeterSim::Faults& f) { f.silent = true; });
    // Waits for the panel and the channel's link to agree that the meter is gone.
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commNoMeter && !frmComm->link().linked(); }, 10000));
    EXPECT_TRUE(frmComm->isOpen());
    EXPECT_TRUE(frmMain->COM11->isChecked());
    sim.setFaults([](MeterSim::Faults& f) { f.silent = false; });
    EXPECT_TRUE(linked());
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(NetworkE2E, WithReconnectionOffAProxyThatGoesAwayIsAPulledCable) {
    ASSERT_TRUE(startProxy());
    frmMain->COM11->trigger();
    ASSERT_TRUE(linked());
    QSignalSpy lost(frmComm, &MeterChannel::portLost);
    proxy->stop();
    ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }, 10000));
    e2e::keepRunning(300);  // a second report would come now
    EXPECT_EQ(lost.count(), 1);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].caption, "Network Meter Lost");
    // Only the address is looked for, so the rest of the wording may change without breaking the
    // test.
    EXPECT_NE(recorder.messages()[0].text.find(proxy->address().toStdString()), std::string::npos);
    EXPECT_TRUE(nothingMarked());
    EXPECT_EQ(frmMain->meter.commState, commNoMeter);

    // Nothing tries again by itself.
    ASSERT_TRUE(proxy->start());
    // With the proxy up again a retry could succeed, so a channel still closed after this time
    // shows that none was made.
    e2e::keepRunning(2500);
    EXPECT_FALSE(frmComm->isOpen());
}

}  // namespace
}  // namespace vrx
