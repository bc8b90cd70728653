// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Ports that cannot be opened, picked from the Comm menu as the user does: a device that does
// not exist, one another program holds, one the user may not open. Each gets its own clear
// message, and picking the port again once the cause is gone links to the meter.
//
// Root ignores permissions and exclusive mode, so those cases drop the effective user to
// "nobody" around the click (the simulator thread only reads and writes the pty master it
// already holds).

#include "FaultSupport.h"
#include "SimHarness.h"

#include <QAction>
#include <QSerialPort>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

constexpr uid_t nobody = 65534;

// The effective user is an ordinary one while this lives.
class Unprivileged {
public:
    Unprivileged() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_) {
            ok_ = ::setegid(nobody) == 0 && ::seteuid(nobody) == 0;
        }
    }
    ~Unprivileged() {
        if (wasRoot_) {
            // The rest of this process would run as nobody and fail for no reason of its own.
            if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
        }
    }
    bool ok() const { return !wasRoot_ || ok_; }

private:
    bool wasRoot_;
    bool ok_ = false;
};

class PortFaults : public ::testing::Test {
protected:
    void SetUp() override {
        createForms();
        ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));  // the port prompt
        recorder.clear();
    }
    void TearDown() override {
        destroyForms();
        ::unsetenv("VRXTOOL_COM2");
    }

    // Clicks COM1 and returns what the user is told: a message box text, or the text of the
    // error that goes on to the application's standard error box.
    std::string clickComOne() {
        recorder.clear();
        std::string told;
        try {
            frmMain->COM11->trigger();
        } catch (const std::exception& e) {
            told = e.what();
        }
        if (!recorder.messages().empty()) told = recorder.messages().back().text;
        return told;
    }
    bool nothingMarked() {
        for (int n = 1; n <= 4; ++n)
            if (frmMain->comItem(n)->isChecked()) return false;
        return !frmComm->isOpen();
    }
    void expectLinkedOnRetry() {
        recorder.clear();
        frmMain->COM11->trigger();
        EXPECT_TRUE(frmMain->COM11->isChecked());
        EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 10000));
        EXPECT_TRUE(recorder.messages().empty());
        frmMain->COM11->trigger();  // closed again for the next case
        ASSERT_TRUE(waitUntil([&] { return !sim.clientConnected(); }));
    }

    SimHarness sim;  // COM1
    MessageRecorder recorder;
};

TEST_F(PortFaults, MissingBusyAndForbiddenDevicesGiveThreeClearMessagesAndARetryWorks) {
    const std::string device = sim.slavePath();
    std::set<std::string> messages;

    // 1. No such device.
    ::setenv("VRXTOOL_COM1", "/dev/vrxtool-no-such-port", 1);
    const std::string missing = clickComOne();
    EXPECT_EQ(missing, portNotFoundText);
    EXPECT_TRUE(nothingMarked());
    EXPECT_EQ(frmMain->COM11->toolTip(), QStringLiteral("COM1 opens /dev/vrxtool-no-such-port (the last open failed: "
                                                        "No such file or directory: there is no such device)"));
    messages.insert(missing);
    ::setenv("VRXTOOL_COM1", device.c_str(), 1);
    expectLinkedOnRetry();

    // 2a. Another program holds it through its own serial port (the lock file).
    {
        QSerialPort other;
        other.setPortName(QString::fromStdString(device));
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        const std::string held = clickComOne();
        EXPECT_EQ(held, portInUseText);
        EXPECT_TRUE(nothingMarked());
        messages.insert(held);
    }
    expectLinkedOnRetry();

    // 2b. Another program holds it in exclusive mode (no lock file).
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
    {
        const int holder = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
        std::string exclusive;
        {
            Unprivileged user;
            ASSERT_TRUE(user.ok());
            exclusive = clickComOne();
        }
        EXPECT_EQ(exclusive, portInUseText);
        EXPECT_TRUE(nothingMarked());
        (void)::ioctl(holder, TIOCNXCL);
        ::close(holder);
    }
    expectLinkedOnRetry();

    // 3. A device the user may not open: the standard error box names it and the reason.
    ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    std::string forbidden;
    {
        Unprivileged user;
        ASSERT_TRUE(user.ok());
        forbidden = clickComOne();
    }
    EXPECT_NE(forbidden.find(device), std::string::npos) << forbidden;
    EXPECT_NE(forbidden.find("Permission denied"), std::string::npos) << forbidden;
    EXPECT_TRUE(nothingMarked());
    messages.insert(forbidden);
    ASSERT_EQ(::chmod(device.c_str(), 0620), 0);
    expectLinkedOnRetry();

    EXPECT_EQ(messages.size(), 3u) << "three distinct messages";
}

// A device node with no hardware behind it (the usual /dev/ttyS1 to /dev/ttyS3 of a PC)
// answers the open with EIO: it is a port that does not exist, not an error for the error
// box. A pseudo-terminal whose other side has not unlocked it answers the same way.
TEST_F(PortFaults, ADeviceWithoutHardwareIsAPortThatDoesNotExist) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    const std::string locked = ::ptsname(master);
    ASSERT_LT(::open(locked.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
    ASSERT_EQ(errno, EIO);

    ::setenv("VRXTOOL_COM1", locked.c_str(), 1);
    EXPECT_EQ(clickComOne(), portNotFoundText);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages().back().caption, portNotFoundCaption);
    EXPECT_TRUE(nothingMarked());
    // The box's text is fixed; the item's tip names the device and why it did not open.
    const QString why = QStringLiteral(
                            "COM1 opens %1 (the last open failed: Input/output error: no serial port "
                            "answers at this device)")
                            .arg(QString::fromStdString(locked));
    EXPECT_EQ(frmMain->COM11->toolTip(), why);
    EXPECT_EQ(frmMain->COM11->statusTip(), why);
    ::close(master);
    ::setenv("VRXTOOL_COM1", sim.slavePath().c_str(), 1);
    expectLinkedOnRetry();
    EXPECT_EQ(frmMain->COM11->toolTip(), QStringLiteral("COM1 opens %1").arg(QString::fromStdString(sim.slavePath())));
}

// A device path whose lock file name would pass the file-name limit is told as too long,
// with the path, not as a port in use; one character less still links.
TEST_F(PortFaults, APathTooLongToLockIsToldAsTooLongWithThePath) {
    const std::string folder = ::testing::TempDir() + "vrx-long-port-XXXXXX";
    std::string made = folder;
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const auto linkOfLength = [&](std::size_t length) {
        std::string path = made + "/";
        path.append(length - path.size(), 'p');
        ::unlink(path.c_str());
        EXPECT_EQ(::symlink(sim.slavePath().c_str(), path.c_str()), 0) << path;
        return path;
    };
    // The lock name is "LCK.." and the path with "_" for "/": 5 + 251 characters is one too many.
    const std::string tooLong = linkOfLength(251);
    ::setenv("VRXTOOL_COM1", tooLong.c_str(), 1);
    const std::string told = clickComOne();
    EXPECT_EQ(told, portNameTooLongText + tooLong);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages().back().caption, portNotFoundCaption);
    EXPECT_TRUE(nothingMarked());

    const std::string longest = linkOfLength(250);
    ::setenv("VRXTOOL_COM1", longest.c_str(), 1);
    expectLinkedOnRetry();
    ::unlink(tooLong.c_str());
    ::unlink(longest.c_str());
    ::rmdir(made.c_str());
}

}  // namespace
}  // namespace vrx
