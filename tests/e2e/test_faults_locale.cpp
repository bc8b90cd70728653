// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a German (decimal comma) locale, end to end. The test runs itself again
// as a child process with LANG and LC_ALL set to de_DE.UTF-8 before anything starts, so that
// the QApplication sets the C library's locale as it does for a German user (and printf
// writes "1,5"). The wire, the setup lines and setup files keep the period; the panel and
// the log use the comma, and the log parts its fields with ";".

#include "FaultSupport.h"
#include "SimHarness.h"

#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../logging/LogTestFiles.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "display/DisplayModel.h"
#include "setups/Setup.h"
#include "setups/SetupGridModel.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

constexpr const char* childVariable = "VRX_TEST_GERMAN_CHILD";

// Builds de_DE.UTF-8 into a folder of its own when the system has none; the folder, or
// empty when the locale cannot be had.
std::string germanLocaleFolder() {
    const std::string dir = ::testing::TempDir() + "vrx-faults-locale";
    // A folder left by a failed earlier build (no locale sources then) holds no LC_NUMERIC:
    // build it afresh rather than trust it.
    const std::string loc = dir + "/de_DE.UTF-8";
    const std::string cmd = "mkdir -p '" + dir + "' && { test -f '" + loc + "/LC_NUMERIC' || { rm -rf '" + loc +
                            "' && localedef -i de_DE -f UTF-8 '" + loc + "' >/dev/null 2>&1; }; }";
    if (std::system(cmd.c_str()) != 0) return {};
    return dir;
}

void programUnderGermanLocale();

TEST(GermanLocale, WireSetupLinesAndFilesKeepThePeriodPanelAndLogUseTheComma) {
    if (std::getenv(childVariable)) {
        programUnderGermanLocale();
        return;
    }
    const std::string locales = germanLocaleFolder();
    if (locales.empty()) GTEST_SKIP() << "no de_DE.UTF-8 locale and no localedef to build one";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "de_DE.UTF-8");
    env.insert("LC_ALL", "de_DE.UTF-8");
    env.insert("LOCPATH", QString::fromStdString(locales));
    env.insert(childVariable, "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=GermanLocale.WireSetupLinesAndFilesKeepThePeriodPanelAndLogUseTheComma"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(100000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

void programUnderGermanLocale() {
    // Proof that the locale bites in this process: the C library writes a decimal comma.
    char proof[16];
    std::snprintf(proof, sizeof proof, "%.1f", 1.5);
    ASSERT_STREQ(proof, "1,5");

    MessageRecorder recorder;
    SimHarness sim;
    sim.setReadings(12.5, 0.25);
    sim.withSim([](MeterSim& m) {
        m.setConfig("offset", "1.5");
        m.setConfig("DynRange", "27.5");
    });
    sim.setSetupLine(1, R"("Mast",N,0.5,1.25,0.1,0,"1.8-30","DPS","100W",100,"","")");
    test::ScratchFolder dir;
    createForms();
    struct Destroy {
        ~Destroy() { destroyForms(); }
    } destroy;
    EXPECT_EQ(frmMain->regional.decimalSeparator, ",");

    // The wire: configuration values with a period reach the state whole.
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
    EXPECT_EQ(frmMain->meter.offset, 1.5f);
    EXPECT_NEAR(frmMain->meter.fwdFloor, 100.0 * std::pow(10.0, -2.75), 1e-9);
    EXPECT_EQ(frmComm->readings().fwdReading, 12.5);

    // The panel: readouts and the offset with the comma.
    const DisplayModel& panel = frmMain->displayCycle.model();
    ASSERT_TRUE(waitUntil([&] { return panel.text(fwdDisplay).text.find(',') != std::string::npos; }));
    EXPECT_EQ(panel.text(fwdDisplay).text.find('.'), std::string::npos) << panel.text(fwdDisplay).text;
    EXPECT_EQ(panel.text(txtOffset).text, "1,50 dB");

    // The log: the comma in the numbers (and the German date), ";" between the fields.
    const std::string logPath = dir.file("vrx.log");
    frmMain->chooseLogFile = [logPath] { return std::optional<std::string>(logPath); };
    frmMain->LogFile1->trigger();
    frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
    frmMain->Frequency1->trigger();
    frmMain->Active1->trigger();
    ASSERT_TRUE(waitUntil([&] { return e2e::crlfLines(test::readWhole(logPath)).size() >= 3; }, 10000));
    frmMain->Active1->trigger();
    const auto lines = e2e::crlfLines(test::readWhole(logPath));
    EXPECT_EQ(lines[0], "Date; Time; Fwd W; Fwd dBm; Rfl W; Rfl dBm; Match %; rho; VSWR; RL");
    const std::string& record = lines[1];
    // 12.5 W lifted by the 1.5 dB offset: 17.65 W, with six decimals and the comma.
    EXPECT_NE(record.find(";17,6"), std::string::npos) << record;
    EXPECT_EQ(record.find('.', record.find(';')), std::string::npos) << record;
    EXPECT_EQ(std::count(record.begin(), record.end(), ';'), 9) << record;

    // Setup lines on the wire and in files: the period.
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 10000));
    QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 20000));
    ASSERT_EQ(frmSetup->model->readSetupRow(0).cableLoss, 0.5);
    ASSERT_EQ(frmSetup->model->readSetupRow(0).attenuatorLoss, 1.25);
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(0, SetupGridModel::colCableLoss), QString("0.75")));
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 20000));
    EXPECT_EQ(sim.setupLine(1), R"("Mast",N,0.75,1.25,0.1,0,"1.8-30","DPS","100W",100,"","")");
    EXPECT_NE(sim.received().find("SSTO,1,\"Mast\",N,0.75,1.25,0.1,"), std::string::npos);

    const std::string setupPath = dir.file("setups.txt");
    frmSetup->dlgFileSave = [setupPath](QWidget*) { return QString::fromStdString(setupPath); };
    QTest::mouseClick(frmSetup->btnSaveFile, Qt::LeftButton);
    const auto fileLines = e2e::crlfLines(test::readWhole(setupPath));
    ASSERT_EQ(fileLines.size(), 20u);
    EXPECT_EQ(fileLines[0], R"("Mast",N,0.75,1.25,0.1,0,"1.8-30","DPS","100W",100,"","")");
    frmSetup->model->clearGrid();
    frmSetup->dlgFileOpen = [setupPath](QWidget*) { return QString::fromStdString(setupPath); };
    QTest::mouseClick(frmSetup->btnReadFile, Qt::LeftButton);
    EXPECT_EQ(frmSetup->model->readSetupRow(0).cableLoss, 0.75);
    EXPECT_EQ(frmSetup->model->readSetupRow(0).couplerOffset, 0.0);
    EXPECT_TRUE(recorder.messages().size() <= 1u);  // the port prompt at most
}

}  // namespace
}  // namespace vrx
