// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the window program loaded on first use, loaded the way VRXTool loads them:
// this program links none of their objects and exports its symbols for them, and the
// modules lie beside it.
#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <QHostAddress>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Application.h"
#include "app/Forms.h"
#include "base/Messages.h"
#include "base/Modules.h"
#include "channel/MeterChannel.h"
#include "monitor/Monitor.h"

namespace vrx {
namespace {

class MessageRecorder {
public:
    MessageRecorder()
        : previous_(setMessageSink([this](const std::string& text, const std::string& caption) {
              messages.push_back(caption + ": " + text);
          })) {}
    ~MessageRecorder() { setMessageSink(previous_); }
    std::vector<std::string> messages;

private:
    MessageSink previous_;
};

TEST(WindowModules, TheMonitorAndItsOpenLogComeFromTheModule) {
    MessageRecorder recorder;
    createForms();
    recorder.messages.clear();  // the port prompt
    showMonitor();
    ASSERT_NE(frmMonitor, nullptr) << (recorder.messages.empty() ? "" : recorder.messages.front());
    QWidget* window = frmMonitor;
    EXPECT_TRUE(test::waitFor([window] { return window->isVisible(); }));
    ASSERT_NE(frmMonitor->tabs, nullptr);
    EXPECT_EQ(frmMonitor->tabs->count(), 1);  // Live
    bool asked = false;
    frmMonitor->chooseLogToOpen = [&asked]() -> std::optional<QString> {
        asked = true;
        return std::nullopt;
    };
    openLogInMonitor();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(recorder.messages.empty()) << recorder.messages.front();
    destroyForms();
    EXPECT_EQ(frmMonitor, nullptr);
}

TEST(WindowModules, ANetworkAddressIsOpenedThroughTheModule) {
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    MeterChannel channel;
    const OpenOutcome outcome = channel.openAddress(QStringLiteral("tcp://127.0.0.1:%1").arg(proxy.serverPort()));
    ASSERT_EQ(outcome.kind, OpenOutcome::Kind::connecting) << outcome.text;
    ASSERT_TRUE(test::waitFor([&] { return channel.isOpen() && proxy.hasPendingConnections(); }));
    // The link's first command reaches the proxy through the module's port.
    QTcpSocket* meterSide = proxy.nextPendingConnection();
    EXPECT_TRUE(test::waitFor([meterSide] { return meterSide->bytesAvailable() > 0; }));
    channel.closePort();
    EXPECT_FALSE(channel.isOpen());
}

TEST(WindowModules, AModuleThatIsMissingOrDamagedIsToldOfByName) {
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::filesystem::path beside = std::filesystem::path(self).parent_path();
    struct Case {
        const char* name;
        const char* contents;  // null: no such file
        const char* told;
    };
    const Case cases[] = {
        {"vrxtool-nowhere.so", nullptr, "vrxtool-nowhere.so is not installed (looked in "},
        {"vrxtool-damaged.so", "not a shared object\n", "vrxtool-damaged.so cannot be loaded: "},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = beside / c.name;
        if (c.contents) std::ofstream(path) << c.contents;
        std::string error;
        EXPECT_FALSE(loadModule(c.name, error)) << c.name;
        EXPECT_NE(error.find(c.told), std::string::npos) << error;
        // Asked again, it is still refused, with the same reason.
        std::string again;
        EXPECT_FALSE(loadModule(c.name, again));
        EXPECT_EQ(again, error);
        if (c.contents) std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace vrx

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vrx::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
