// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the window program loaded on first use, loaded the way VRXTool loads them:
// this program links none of their objects and exports its symbols for them, and the
// modules lie beside it.
#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <QApplication>
#include <QFileDialog>
#include <QHostAddress>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Application.h"
#include "app/Forms.h"
#include "base/Messages.h"
#include "base/Modules.h"
#include "channel/MeterChannel.h"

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

// The window is held only through its entry points here, as in VRXTool: its type is
// described in the module alone, so it is found among the windows by its class name.
QWidget* monitorWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "vrx::TfrmMonitor") == 0) return w;
    return nullptr;
}

TEST(WindowModules, TheMonitorAndItsOpenLogComeFromTheModule) {
    MessageRecorder recorder;
    createForms();
    showMonitor();
    ASSERT_NE(frmMonitor, nullptr) << (recorder.messages.empty() ? "" : recorder.messages.back());
    QWidget* window = monitorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(test::waitFor([window] { return window->isVisible(); }));
    const auto* tabs = window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 1);  // Live
    // Open Log asks for a file over the Monitor; cancelled, nothing more happens.
    bool asked = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&asked] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    closer.start(10);
    openLogInMonitor();
    closer.stop();
    EXPECT_TRUE(asked);
    EXPECT_EQ(tabs->count(), 1);
    for (const std::string& m : recorder.messages)  // the port prompt comes as the main window shows
        EXPECT_EQ(m.rfind("Select Serial Port: ", 0), 0u) << m;
    destroyForms();
    EXPECT_EQ(frmMonitor, nullptr);
    EXPECT_EQ(monitorWindow(), nullptr);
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
