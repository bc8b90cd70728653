// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Settings kept between runs: the program's windows built, changed through their menus and
// keys against the simulated meter, destroyed and built again as a new start would, in a
// settings folder of this test's own (XDG_CONFIG_HOME, see support/IsolatedSettings.cpp).

#include "SimHarness.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "../logging/LogTestFiles.h"
#include "app/Forms.h"
#include "app/Settings.h"
#include "app/Ui.h"
#include "base/BackgroundJobs.h"
#include "channel/MeterChannel.h"
#include "logging/Log.h"
#include "setups/Setup.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

const std::string promptCaption = "Select Serial Port";

int captions(const MessageRecorder& r, const std::string& caption) {
    int n = 0;
    for (const auto& m : r.messages()) n += m.caption == caption;
    return n;
}

// The file QSettings reads, named without asking QSettings (which would cache it).
QString settingsFile() {
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/VRXTool/VRXTool.conf");
}

void writeSettingsFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile f(settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class SettingsE2E : public ::testing::Test {
protected:
    void TearDown() override { destroyForms(); }
    // A start as main() makes it; the first activation has run when it returns.
    void start() {
        createForms();
        ASSERT_TRUE(waitUntil([&] { return captions(recorder, promptCaption) == 1 || frmComm->isOpen(); }));
    }
    void restart() {
        destroyForms();
        recorder.clear();
        start();
    }
    MessageRecorder recorder;
};

TEST_F(SettingsE2E, ChoicesMadeInOneRunAreThereInTheNext) {
    SimHarness sim;
    test::ScratchFolder dir;
    const std::filesystem::path logs = dir.path() / "logs";
    const std::filesystem::path setups = dir.path() / "setups";
    std::filesystem::create_directories(logs);
    std::filesystem::create_directories(setups);

    start();
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 10000));
    // Forward: auto W, match efficiency, rho. Reflected: auto W, match efficiency.
    QTest::mouseClick(frmMain->btnFwdUnits, Qt::LeftButton);
    QTest::mouseClick(frmMain->btnFwdUnits, Qt::LeftButton);
    QTest::mouseClick(frmMain->btnRflUnits, Qt::LeftButton);
    frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({5, 1}); };
    frmMain->Frequency1->trigger();
    frmMain->chooseLogFile = [&] { return std::optional<std::string>((logs / "bench.csv").string()); };
    frmMain->LogFile1->trigger();
    frmMain->OpentheLastPortatStart1->trigger();

    // The editor opens while the meter reports no sensor; a save there picks the folder.
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isEnabled(); }, 10000));
    QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return frmSetup->isVisible() && !frmSetup->transferring(); }, 20000));
    frmSetup->dlgFileSave = [&](QWidget*) { return QString::fromStdString((setups / "bench.vrx").string()); };
    QTest::mouseClick(frmSetup->btnSaveFile, Qt::LeftButton);
    // Inside the test screen (800 wide): Qt 6.8 brings a restored place that is not inside it.
    const QRect editorPlace(60, 70, 700, 470);
    frmSetup->setGeometry(editorPlace);
    QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return frmMain->isVisible() && !frmSetup->isVisible(); }, 10000));
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = false; });

    restart();
    // The last port is open again, without the prompt.
    ASSERT_TRUE(waitUntil([] { return frmComm->isOpen(); }, 10000));
    EXPECT_TRUE(frmMain->COM11->isChecked());
    EXPECT_EQ(captions(recorder, promptCaption), 0);
    EXPECT_TRUE(frmMain->OpentheLastPortatStart1->isChecked());
    EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 10000));

    EXPECT_EQ(frmMain->displayCycle.fwdUnit, unitRho);
    EXPECT_EQ(frmMain->displayCycle.fwdIsPower, 0);
    EXPECT_EQ(frmMain->displayCycle.rflUnit, unitMatchEff);
    EXPECT_EQ(frmMain->displayCycle.rflIsPower, 0);
    EXPECT_EQ(frmMain->logControl.logTimesIndex, 5);
    EXPECT_EQ(frmMain->logControl.logPerHour, 1);
    EXPECT_EQ(frmMain->logControl.logInterval, logIntervalTable[5].perHour);
    EXPECT_EQ(frmMain->saveLogDialog()->directory().absolutePath().toStdString(), logs.string());
    ASSERT_NE(setupForm(), nullptr);
    EXPECT_EQ(frmSetup->setupFolder.toStdString(), setups.string());
    EXPECT_EQ(frmSetup->geometry(), editorPlace);
    EXPECT_TRUE(recorder.messages().empty());

    // Switched off again, the next start asks for a port as the program always did.
    frmMain->OpentheLastPortatStart1->trigger();
    restart();
    EXPECT_EQ(captions(recorder, promptCaption), 1);
    EXPECT_FALSE(frmComm->isOpen());
    EXPECT_EQ(recorder.messages().size(), 1u);
}

TEST_F(SettingsE2E, ALastPortThatNoLongerOpensIsToldAndThePromptFollows) {
    writeSettingsFile("[Comm]\nOpenLastPortAtStart=true\nLastPort=3\n");
    ::setenv("VRXTOOL_COM3", "/dev/vrx-no-such-device", 1);
    start();
    ::unsetenv("VRXTOOL_COM3");
    ASSERT_TRUE(waitUntil([&] { return captions(recorder, promptCaption) == 1; }));
    ASSERT_EQ(recorder.messages().size(), 2u);
    EXPECT_EQ(recorder.messages()[0].text.rfind("Error setting COM Port!", 0), 0u) << recorder.messages()[0].text;
    EXPECT_FALSE(frmMain->COM31->isChecked());
    EXPECT_TRUE(frmMain->COM31->isEnabled());
}

struct DamagedFile {
    const char* name;
    QByteArray bytes;  // the file's content; empty: a folder stands where the file should be
    bool setAside;     // moved to <file>.damaged
};

class DamagedSettings : public SettingsE2E, public ::testing::WithParamInterface<DamagedFile> {};

// Each case holds readable-looking values too: none of them may be taken.
TEST_P(DamagedSettings, AreToldOnceAndTheDefaultsUsed) {
    const DamagedFile& c = GetParam();
    if (c.bytes.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(settingsFile()));
        QFile marker(settingsFile() + QStringLiteral("/keep"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    } else {
        writeSettingsFile(c.bytes);
    }

    start();
    ASSERT_EQ(recorder.messages().size(), 2u);
    EXPECT_EQ(recorder.messages()[0].caption, "Settings");
    EXPECT_NE(recorder.messages()[0].text.find(QDir::toNativeSeparators(settingsFile()).toStdString()),
              std::string::npos)
        << recorder.messages()[0].text;
    EXPECT_EQ(recorder.messages()[1].caption, promptCaption);
    EXPECT_EQ(frmMain->displayCycle.fwdUnit, unitAutoW);
    EXPECT_EQ(frmMain->logControl.logTimesIndex, 0);
    EXPECT_FALSE(frmMain->OpentheLastPortatStart1->isChecked());
    ASSERT_NE(setupForm(), nullptr);
    EXPECT_TRUE(frmSetup->setupFolder.isEmpty());
    EXPECT_EQ(QFile::exists(settingsFile() + QStringLiteral(".damaged")), c.setAside);

    if (!c.setAside) return;
    // A change writes a new file, and the start after it is a quiet one that keeps the change.
    frmMain->OpentheLastPortatStart1->trigger();
    restart();
    EXPECT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(programSettings().status(), QSettings::NoError);
    EXPECT_TRUE(frmMain->OpentheLastPortatStart1->isChecked());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSettings,
    ::testing::Values(
        DamagedFile{"random_bytes",
                    QByteArray("\x8f\xff\x01[Di\x00spl\x7f=\xfe\xfe\n\x1b\x9c", 17) + QByteArray(300, '\xfd'), true},
        DamagedFile{"broken_group_with_values",
                    "[Display\nFwdUnit=2\n[Comm]\nOpenLastPortAtStart=true\nLastPort=1\n\xff\xfe", true},
        DamagedFile{"a_folder_in_its_place", QByteArray(), false},
        // Good text, but far more than the program ever writes: not even read.
        DamagedFile{"over_a_mebibyte",
                    [] {
                        QByteArray text("[Comm]\nOpenLastPortAtStart=true\nLastPort=1\n[Display]\nFwdUnit=2\n[Pad]\n");
                        for (int i = 0; text.size() <= maxSettingsFileBytes; ++i)
                            text += "k" + QByteArray::number(i) + "=" + QByteArray(100, 'x') + "\n";
                        return text;
                    }(),
                    true}),
    [](const auto& param) { return std::string(param.param.name); });

// A change is written on the settings' own thread: the caller goes on while the file is still
// being written (here held up on purpose), and the value is there once the writes are done.
TEST_F(SettingsE2E, AChangeIsWrittenAwayFromTheCallersThread) {
    writeSettingsFile("[Comm]\nLastPort=2\n");
    EXPECT_EQ(settingsFilePath(), programSettings().fileName());
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    settingsWrites().post("test: hold", [&] {
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
    }
    saveLastPort(3);  // returns while the writer is held
    saveLastPort(4);  // and takes the place of the one still waiting
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Comm/LastPort")).toInt(), 2);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    waitForSettingsWrites();
    EXPECT_EQ(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Comm/LastPort")).toInt(), 4);
}

}  // namespace
}  // namespace vrx
