// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// MeterChannel against a pseudo-terminal the test holds itself: the test plays the meter on the
// master side, the real QSerialPort opens the slave.

#include "channel/MeterChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Messages.h"

namespace {

using vrx::Detector;
using vrx::MeterChannel;

using vrx::test::waitFor;

// One pseudo-terminal: the master stays with the test, the slave path goes to the program.
class Pty {
public:
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }

    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the program wrote so far.
    std::string& received() {
        char buf[4096];
        ssize_t n = 0;
        while (master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0)
            got_.append(buf, static_cast<std::size_t>(n));
        return got_;
    }
    // Waits until the program has written `bytes` (after what was taken before) and takes it.
    bool expect(const std::string& bytes) {
        const bool ok = waitFor([&] { return received().find(bytes) != std::string::npos; });
        if (ok) got_.erase(0, got_.find(bytes) + bytes.size());
        return ok;
    }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
    std::string got_;
};

struct CommFixture : ::testing::Test {
    std::unique_ptr<Pty> pty = std::make_unique<Pty>();
    std::unique_ptr<MeterChannel> comm;
    std::vector<std::pair<std::string, std::string>> messages;
    vrx::MessageSink previousSink;

    CommFixture() {
        qputenv("VRXTOOL_COM1", QByteArray::fromStdString(pty->path()));
        qputenv("VRXTOOL_COM2", "/nonexistent/vrx-no-such-port");
        previousSink =
            vrx::setMessageSink([this](const std::string& t, const std::string& c) { messages.emplace_back(t, c); });
        comm = std::make_unique<MeterChannel>();
        // The test plays the meter and the tick: nothing is written unless it asks.
        comm->core().stopTicks();
    }
    // What the main window does with an opening's outcome: a refusal told in a box, a failure
    // nobody expected thrown to the standard error box.
    bool open(int n) {
        const vrx::OpenOutcome outcome = comm->openPort(n);
        if (outcome.kind == vrx::OpenOutcome::Kind::failed) throw std::runtime_error(outcome.text);
        if (outcome.kind == vrx::OpenOutcome::Kind::refused) messages.emplace_back(outcome.text, outcome.caption);
        return static_cast<bool>(outcome);
    }
    ~CommFixture() override {
        comm.reset();
        vrx::setMessageSink(previousSink);
    }
};

TEST_F(CommFixture, DeviceNamesComeFromTheEnvironmentOrTheUsualTtys) {
    EXPECT_EQ(MeterChannel::deviceForCom(1).toStdString(), pty->path());
    qunsetenv("VRXTOOL_COM4");
    EXPECT_EQ(MeterChannel::deviceForCom(4), QStringLiteral("/dev/ttyS3"));
}

TEST_F(CommFixture, OpensThePtyAndRunsTheLinkUpToReadings) {
    pty->send("stale");  // waiting before the port opens: cleared on open
    ASSERT_TRUE(open(1));
    EXPECT_TRUE(comm->isOpen());
    EXPECT_EQ(comm->comNumber(), 1);
    EXPECT_TRUE(messages.empty());
    for (Detector d :
         {Detector::pktInterrogate, Detector::pktConfig, Detector::pktData, Detector::pktError, Detector::pktSetup})
        EXPECT_TRUE(comm->detectorEnabled(d));

    comm->resetLink();
    ASSERT_TRUE(pty->expect("I"));
    pty->send("4689 VRX\r\n");
    ASSERT_TRUE(pty->expect("C"));
    pty->send("CfwdFullScale=100\r\nCDynRange=20\r\n");
    ASSERT_TRUE(waitFor([&] { return comm->state().commState == vrx::commConfigured; }));
    EXPECT_TRUE(comm->readings().linked);
    EXPECT_EQ(comm->state().fwdFullScale, 100.0f);

    ASSERT_TRUE(pty->expect("D"));  // the poll timer's first tick, 500 ms on
    pty->send("D 1.5,0.25\r\n");
    ASSERT_TRUE(waitFor([&] { return comm->state().commState == vrx::commData; }));
    EXPECT_EQ(comm->readings().fwdReading, 1.5);
    EXPECT_EQ(comm->readings().rflReading, 0.25);

    comm->closePort();
    EXPECT_FALSE(comm->isOpen());
    EXPECT_EQ(comm->comNumber(), 0);
    std::string line;
    EXPECT_THROW(comm->getSetup(1, line), std::runtime_error);
}

TEST_F(CommFixture, MissingDeviceIsReportedAndLeavesNoPort) {
    EXPECT_FALSE(open(2));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Error setting COM Port!  Please select a different port.");
    EXPECT_EQ(messages[0].second, "Error");
    EXPECT_FALSE(comm->isOpen());
    EXPECT_EQ(comm->comNumber(), 0);
    EXPECT_FALSE(comm->detectorEnabled(Detector::pktData));  // until a later open succeeds
    comm->resetLink();                                       // nothing to write to, nothing thrown

    ASSERT_TRUE(open(1));
    EXPECT_TRUE(comm->detectorEnabled(Detector::pktData));
}

TEST_F(CommFixture, MissingDeviceWhoseLockNameIsHeldIsStillMissing) {
    // The serial port's lock file is named after the device's path below /dev with its
    // slashes turned into underscores, and it is taken before the device is opened: with
    // the pty /dev/pts/N held open, a missing /dev/pts_N meets that held lock first.
    QSerialPort other(QString::fromStdString(pty->path()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    QString missing = QString::fromStdString(pty->path());
    ASSERT_TRUE(missing.startsWith(QLatin1String("/dev/")));
    missing = QStringLiteral("/dev/") + missing.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    ASSERT_FALSE(QFileInfo::exists(missing));
    qputenv("VRXTOOL_COM2", QFile::encodeName(missing));
    EXPECT_FALSE(open(2));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Error setting COM Port!  Please select a different port.");
    EXPECT_EQ(messages[0].second, "Error");
    EXPECT_FALSE(comm->isOpen());
}

TEST_F(CommFixture, DeviceHeldByAnotherPortIsInUse) {
    QSerialPort other(QString::fromStdString(pty->path()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    EXPECT_FALSE(open(1));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first,
              "Selected COM port is already in use by another application.  Please close the other "
              "application and try again.");
    EXPECT_EQ(messages[0].second, "Port in Use");
    EXPECT_FALSE(comm->isOpen());
    EXPECT_EQ(comm->comNumber(), 0);
}

TEST_F(CommFixture, OtherOpenFailuresThrowNamingTheDevice) {
    // A file of our own that exists but is no serial device. Not /dev/null: the serial
    // port's lock file is named after the device, so tests running in parallel on the same
    // device would see each other's lock and get "Port in Use" instead.
    QTemporaryFile notASerialDevice;
    ASSERT_TRUE(notASerialDevice.open());
    const QByteArray path = notASerialDevice.fileName().toLocal8Bit();
    qputenv("VRXTOOL_COM3", path);
    try {
        open(3);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(comm->isOpen());
}

TEST_F(CommFixture, ClosingKeepsDetectorFlagsAndAFailedOpenLeavesAllFiveOff) {
    const Detector all[] = {Detector::pktInterrogate, Detector::pktConfig, Detector::pktData, Detector::pktError,
                            Detector::pktSetup};
    ASSERT_TRUE(open(1));
    comm->setMeasurementDetectorsEnabled(false);
    comm->closePort();
    EXPECT_FALSE(comm->detectorEnabled(Detector::pktData));
    EXPECT_TRUE(comm->detectorEnabled(Detector::pktSetup));

    ASSERT_TRUE(open(1));
    for (Detector d : all) EXPECT_TRUE(comm->detectorEnabled(d));
    // Opening another device over the open one closes it first; failing, it leaves every
    // detector off until a later open succeeds.
    QTemporaryFile notASerialDevice;
    ASSERT_TRUE(notASerialDevice.open());
    qputenv("VRXTOOL_COM3", notASerialDevice.fileName().toLocal8Bit());
    EXPECT_THROW(open(3), std::runtime_error);
    EXPECT_FALSE(comm->isOpen());
    EXPECT_EQ(comm->comNumber(), 0);
    for (Detector d : all) EXPECT_FALSE(comm->detectorEnabled(d));
    EXPECT_FALSE(open(2));
    for (Detector d : all) EXPECT_FALSE(comm->detectorEnabled(d));
}

TEST_F(CommFixture, UnplugClosesThePortAndReportsOnce) {
    QSignalSpy lost(comm.get(), &MeterChannel::portLost);
    ASSERT_TRUE(open(1));
    comm->resetLink();
    ASSERT_TRUE(pty->expect("I"));
    pty->send("4689\r\nCDynRange=20\r\n");
    ASSERT_TRUE(waitFor([&] { return comm->state().commState == vrx::commConfigured; }));

    pty->closeMaster();
    ASSERT_TRUE(waitFor([&] { return lost.count() > 0; }));
    EXPECT_FALSE(comm->isOpen());
    EXPECT_EQ(comm->comNumber(), 0);
    EXPECT_EQ(comm->state().commState, vrx::commNoMeter);
    EXPECT_FALSE(comm->readings().linked);
    EXPECT_EQ(lost.at(0).at(0).toString().toStdString(), pty->path());
    QTest::qWait(300);  // a storm of errors would show up as more reports
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(messages.empty());  // telling the user is the main window's job
    comm->sendInterrogation();      // closed: nothing written, nothing thrown
}

TEST(QtLinkTimer, KeepsItsPeriodWhenNothingChanges) {
    vrx::QtLinkTimer t;
    t.setInterval(10000);
    t.start();
    ASSERT_TRUE(waitFor([&] { return t.timer().remainingTime() <= 9900; }));
    t.start();
    t.setInterval(10000);
    EXPECT_LE(t.timer().remainingTime(), 9900);  // a restart would be back near 10000
    t.setInterval(500);                          // a new interval begins a new period
    EXPECT_GT(t.timer().remainingTime(), 0);
    EXPECT_LE(t.timer().remainingTime(), 500);
    EXPECT_EQ(t.interval(), 500);
    EXPECT_TRUE(t.isActive());
}

// A meter that answers setup commands on the master side while the program waits.
struct SetupMeter {
    Pty& pty;
    std::function<std::string(const std::string& command)> answer;
    std::vector<std::string> commands;
    QSocketNotifier notifier;
    std::string pending;

    SetupMeter(Pty& p, std::function<std::string(const std::string&)> a)
        : pty(p), answer(std::move(a)), notifier(p.master(), QSocketNotifier::Read) {
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] {
            pending += pty.received();
            pty.received().clear();
            for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
                const std::string command = pending.substr(0, cr + 1);
                pending.erase(0, cr + 1);
                commands.push_back(command);
                const std::string reply = answer(command);
                if (!reply.empty()) pty.send(reply);
            }
        });
    }
};

struct SetupFixture : CommFixture {
    bool timedOut = false;  // setupTimer fired: the wait ran its full 5 s

    void SetUp() override {
        ASSERT_TRUE(open(1));
        comm->setMeasurementDetectorsEnabled(false);
        QObject::connect(&dynamic_cast<vrx::QtLinkTimer&>(comm->setupTimer()).timer(), &QTimer::timeout,
                         [this] { timedOut = true; });
    }
};

TEST_F(SetupFixture, FetchAndStoreThroughTheWire) {
    SetupMeter meter(*pty, [](const std::string& c) -> std::string {
        if (c == "SGET,3\r") return "SGET,3,\"Cable, \"\"A\"\"\",N,0.5,0,0,0,\"\",\"\",\"\",100,\"\",\"\"\r\n";
        if (c.rfind("SSTO,12,", 0) == 0) return "sok,stored\r";
        return {};
    });
    std::string line;
    ASSERT_TRUE(comm->getSetup(3, line));
    EXPECT_EQ(line, "3,\"Cable, \"\"A\"\"\",N,0.5,0,0,0,\"\",\"\",\"\",100,\"\",\"\"");
    EXPECT_TRUE(comm->storeSetup(12, "12,\"x\",N,0,0,0,0,\"\",\"\",\"\",100,\"\",\"\""));
    ASSERT_EQ(meter.commands.size(), 2u);
    EXPECT_EQ(meter.commands[0], "SGET,3\r");
    EXPECT_EQ(meter.commands[1], "SSTO,12,\"x\",N,0,0,0,0,\"\",\"\",\"\",100,\"\",\"\"\r");
    EXPECT_FALSE(comm->setupTimer().isActive());
}

TEST_F(SetupFixture, SetupErrorEndsTheWaitAtOnce) {
    SetupMeter meter(*pty, [](const std::string&) { return std::string("ERRsetup\r\n"); });
    std::string line = "unchanged";
    EXPECT_FALSE(comm->getSetup(5, line));
    EXPECT_EQ(line, "unchanged");
    EXPECT_TRUE(comm->setupTransfer().setupAbort());
    EXPECT_FALSE(comm->storeSetup(5, "5,x"));
    EXPECT_FALSE(timedOut);
}

TEST_F(SetupFixture, SilenceEndsTheWaitAfterFiveSecondsWhileTimersKeepRunning) {
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(100);
    std::string line;
    EXPECT_FALSE(comm->getSetup(1, line));
    EXPECT_TRUE(pty->expect("SGET,1\r"));
    EXPECT_TRUE(timedOut);
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(comm->setupTimer().isActive());
}

// Once the application has been told to quit, every new exec() of an event loop returns at
// once: a wait that went round again would spin for ever and the program would never end.
TEST_F(SetupFixture, TheApplicationQuittingDuringAWaitEndsIt) {
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!returned) {
            std::fprintf(stderr, "the setup wait did not end after the application quit\n");
            std::_Exit(1);
        }
    });
    bool result = true;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });  // while the fetch waits
        std::string line;
        result = comm->getSetup(1, line);
        returned = true;
    });
    QCoreApplication::exec();  // also clears the quit state again for the tests after this
    returned = true;
    watchdog.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(comm->setupTimer().isActive());
}

TEST_F(SetupFixture, PortLostDuringAWaitEndsIt) {
    QTimer::singleShot(50, [&] { pty->closeMaster(); });
    std::string line;
    EXPECT_FALSE(comm->getSetup(1, line));
    EXPECT_FALSE(comm->isOpen());
    EXPECT_FALSE(timedOut);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
