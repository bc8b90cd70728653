// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The setup editor as the program builds it, with the real meter link and QSerialPort
// against the simulated meter on a pty: "KNT Setup" hands the link over, the editor fetches
// the meter's 20 setups, edits and a lock go back with "Send To VRX", setup files round
// trip, and closing hands the link back to the main window.

#include "SimHarness.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "setups/Password.h"
#include "setups/Setup.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupGridView.h"
#include "setups/SetupLine.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;
using M = SetupGridModel;

int count(const MessageRecorder& r, const std::string& text) {
    int n = 0;
    for (const auto& m : r.messages()) n += m.text == text;
    return n;
}

bool measurementDetectorsEnabled() {
    return frmComm->detectorEnabled(Detector::pktInterrogate) && frmComm->detectorEnabled(Detector::pktConfig) &&
           frmComm->detectorEnabled(Detector::pktData);
}

bool editorButtonsEnabled() {
    return frmSetup->btnSend->isEnabled() && frmSetup->btnSaveFile->isEnabled() && frmSetup->btnReadFile->isEnabled() &&
           frmSetup->btnClose->isEnabled();
}

// Runs act from inside the password dialog's exec(), as soon as it shows; cancels the dialog
// if act left it open, so no test hangs.
void whenPasswordShown(std::function<void()> act) {
    auto* poll = new QTimer(passwordForm());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, frmPassword, [poll, act = std::move(act)] {
        if (!frmPassword->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act();
        if (frmPassword->isVisible()) frmPassword->btnPwdCancelClick();
    });
    poll->start();
}

// Answers the password dialog: types the entries and presses OK.
void answerPassword(const QString& enter, const QString& verify) {
    whenPasswordShown([enter, verify] {
        QTest::keyClicks(frmPassword->pwdEnter, enter);
        if (!frmPassword->pwdVerify->isHidden()) QTest::keyClicks(frmPassword->pwdVerify, verify);
        QTest::mouseClick(frmPassword->btnPwdOk, Qt::LeftButton);
    });
}

void saveScreenshot(const char* name) {
    // Beside the test binary, not in whatever folder the test was started from.
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/") + QString::fromLatin1(name);
    EXPECT_TRUE(frmSetup->grab().save(path)) << path.toStdString();
}

class SetupE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Setups 4 and 9 are locked in the meter. The meter reports no sensor, the one state
        // in which "KNT Setup" is enabled.
        sim.setSetupLine(4, R"("Locked4",Y,1.5,2,0.25,0,"2-30","S1","E1",250,"red","pw4")");
        sim.setSetupLine(9, R"("Locked9",N,0,0,0,3.5,"","","",10,"","Nine")");
        sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
        createForms();
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 10000));
        recorder.clear();
    }
    void TearDown() override { destroyForms(); }

    // Clicks "KNT Setup"; the fetch starts from the editor's own timers.
    void openEditor() {
        QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
        ASSERT_TRUE(frmSetup->isVisible());
        ASSERT_FALSE(frmMain->isVisible());
    }
    void waitForTransfer() {
        ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 30000));
    }
    TSetupRecord meterSetup(int n) { return decodeSetupLine("1," + sim.setupLine(n)).record; }

    SimHarness sim;  // COM1
    MessageRecorder recorder;
};

TEST_F(SetupE2E, FetchEditLockSendSaveReadAndClose) {
    // The one opening here that looks at the real timers: the first request leaves about
    // 2 s (1500 + 500 ms) after the click, not sooner. The exact times are checked on a fake
    // clock (tests/setups/test_setup_editor_flow.cpp).
    QElapsedTimer sinceOpening;
    qint64 firstRequestAt = -1;
    auto getSetup = setupForm()->link.getSetup;  // built here, before its first opening
    frmSetup->link.getSetup = [&, getSetup](int n, std::string& line) {
        if (firstRequestAt < 0) firstRequestAt = sinceOpening.elapsed();
        return getSetup(n, line);
    };
    sim.clearReceived();
    sinceOpening.start();
    openEditor();

    // The link is the editor's: no display tick, no polling, only setup and error replies.
    EXPECT_FALSE(frmMain->displayTimer->isActive());
    EXPECT_FALSE(frmComm->dataPollTimer().isActive());
    EXPECT_FALSE(frmComm->detectorEnabled(Detector::pktInterrogate));
    EXPECT_FALSE(frmComm->detectorEnabled(Detector::pktConfig));
    EXPECT_FALSE(frmComm->detectorEnabled(Detector::pktData));
    EXPECT_TRUE(frmComm->detectorEnabled(Detector::pktSetup));
    EXPECT_TRUE(frmComm->detectorEnabled(Detector::pktError));
    EXPECT_FALSE(editorButtonsEnabled());
    waitForTransfer();
    EXPECT_GE(firstRequestAt, 1900);

    const std::string received = sim.received();
    const std::size_t firstFetch = received.find("SGET,1\r");
    ASSERT_NE(firstFetch, std::string::npos);
    EXPECT_NE(received.find("SGET,20\r"), std::string::npos);
    // A poll written just before the click may still arrive; none may follow the first fetch.
    EXPECT_EQ(received.find('D', firstFetch), std::string::npos) << "no data request while the editor is open";
    for (int r = 0; r < setupCount; ++r) {
        EXPECT_EQ(frmSetup->model->readSetupRow(r), meterSetup(r + 1)) << r;
        EXPECT_EQ(frmSetup->model->rowLocked(r), r == 3 || r == 8) << r;
    }
    EXPECT_EQ(frmSetup->pbProgress->value(), 20);
    EXPECT_TRUE(editorButtonsEnabled());
    EXPECT_TRUE(recorder.messages().empty());
    saveScreenshot("setup-editor-fetched.png");

    // Change a loss, lock setup 2, unlock setup 9 with its exact password.
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(0, M::colCableLoss), QString("1.25")));
    answerPassword("Bench2", "Bench2");
    QTest::mouseClick(frmSetup->setupGrid->viewport(), Qt::LeftButton, {}, frmSetup->setupGrid->buttonRect(1).center());
    ASSERT_TRUE(frmSetup->model->rowLocked(1));
    answerPassword("Nine", "");
    frmSetup->setupGridAction(M::colLock, 8);
    ASSERT_FALSE(frmSetup->model->rowLocked(8));
    saveScreenshot("setup-editor-locked.png");

    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    EXPECT_TRUE(recorder.messages().empty());
    for (int n = 1; n <= setupCount; ++n) EXPECT_EQ(sim.setupLine(n), frmSetup->buildSetupLine(n - 1)) << n;
    EXPECT_EQ(sim.setupLine(1).substr(0, 19), "\"Setup 1\",N,1.25,0,");
    EXPECT_TRUE(sim.setupLine(2).ends_with(",\"Bench2\""));
    EXPECT_TRUE(sim.setupLine(4).ends_with(",\"pw4\""));
    EXPECT_TRUE(sim.setupLine(9).ends_with(",\"\""));
    EXPECT_EQ(frmSetup->pbProgress->value(), 20);

    // Save, empty the grid, read back: the same grid.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("bench setups.txt");
    frmSetup->dlgFileSave = [file](QWidget*) { return file; };
    frmSetup->dlgFileOpen = [file](QWidget*) { return file; };
    std::array<TSetupRecord, setupCount> shown;
    for (int r = 0; r < setupCount; ++r) shown[static_cast<std::size_t>(r)] = frmSetup->model->readSetupRow(r);
    QTest::mouseClick(frmSetup->btnSaveFile, Qt::LeftButton);
    frmSetup->model->clearGrid();
    QTest::mouseClick(frmSetup->btnReadFile, Qt::LeftButton);
    EXPECT_TRUE(recorder.messages().empty());
    for (int r = 0; r < setupCount; ++r) {
        EXPECT_EQ(frmSetup->model->readSetupRow(r), shown[static_cast<std::size_t>(r)]) << r;
        EXPECT_EQ(frmSetup->model->rowLocked(r), r == 1 || r == 3) << r;
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().count("\r\n"), 20);

    // Closing hands the link back; the main window finds the meter again.
    sim.clearReceived();
    QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
    EXPECT_FALSE(frmSetup->isVisible());
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_TRUE(frmMain->displayTimer->isActive());
    EXPECT_TRUE(frmComm->dataPollTimer().isActive());
    EXPECT_TRUE(measurementDetectorsEnabled());
    ASSERT_TRUE(waitUntil([&] { return sim.received().find('I') != std::string::npos; }));
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = false; });
    EXPECT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 10000));
}

TEST_F(SetupE2E, FetchFailingAtSetupSevenKeepsRowsZeroToFive) {
    auto getSetup = setupForm()->link.getSetup;
    frmSetup->link.getSetup = [&, getSetup](int n, std::string& line) {
        if (n == 7) sim.setFaults([](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::errSetup; });
        return getSetup(n, line);
    };
    openEditor();
    waitForTransfer();
    for (int r = 0; r < 6; ++r) EXPECT_EQ(frmSetup->model->readSetupRow(r), meterSetup(r + 1)) << r;
    for (int r = 6; r < setupCount; ++r) {
        EXPECT_EQ(frmSetup->model->readSetupRow(r), TSetupRecord{}) << r;
        EXPECT_FALSE(frmSetup->model->rowLocked(r)) << r;
    }
    EXPECT_EQ(count(recorder, "Error retrieving setup information"), 1);
    EXPECT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(frmSetup->pbProgress->value(), 6);
    EXPECT_TRUE(editorButtonsEnabled());

    // Reopening fetches afresh, now complete.
    sim.setFaults([](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::none; });
    frmSetup->link.getSetup = getSetup;
    QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
    ASSERT_TRUE(frmMain->isVisible());
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isEnabled(); }, 10000));
    openEditor();
    waitForTransfer();
    EXPECT_EQ(frmSetup->model->readSetupRow(19), meterSetup(20));
    EXPECT_EQ(recorder.messages().size(), 1u);
}

TEST_F(SetupE2E, AFetchedNonNumberIsNamedAndStopsTheFetch) {
    sim.setSetupLine(3, R"("Bad",N,0.5,abc,0.1,0,"","","",100,"","")");
    openEditor();
    waitForTransfer();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_NE(recorder.messages()[0].text.find("'abc'"), std::string::npos) << recorder.messages()[0].text;
    EXPECT_EQ(frmSetup->model->readSetupRow(1), meterSetup(2));
    EXPECT_EQ(frmSetup->model->readSetupRow(2), TSetupRecord{});
    EXPECT_EQ(sim.received().find("SGET,4\r"), std::string::npos);
    EXPECT_TRUE(editorButtonsEnabled());
}

TEST_F(SetupE2E, ALockedSetupOverTheLimitGoesBackAsItCame) {
    // Setup 4 is locked in the meter with losses adding up to 110: edits elsewhere leave it.
    const std::string locked = R"("Locked4",Y,80,30,0,0,"2-30","S1","E1",250,"red","pw4")";
    sim.setSetupLine(4, locked);
    sim.setSetupLine(6, R"("Over6",N,80,30,0,0,"","","",10,"","")");
    openEditor();
    waitForTransfer();
    ASSERT_TRUE(frmSetup->model->rowLocked(3));
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(0, M::colCableLoss), QString("1.25")));
    // The unlocked row over the limit is reset, with its message; the locked one is not.
    EXPECT_EQ(count(recorder, "The sum of all losses and offset can not be greater than 100"), 1);
    EXPECT_EQ(frmSetup->model->readSetupRow(5).cableLoss, 0.0);
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    EXPECT_EQ(sim.setupLine(4), locked);
    EXPECT_EQ(sim.setupLine(6), R"("Over6",N,0,0,0,0,"","","",10,"","")");
    EXPECT_EQ(recorder.messages().size(), 1u);
}

TEST_F(SetupE2E, SendAfterAFailedFetchLeavesTheUnseenSetupsInTheMeter) {
    sim.setSetupLine(12, R"("Kept12",N,1,2,3,4,"","","",10,"","pw12")");
    std::array<std::string, setupCount> before;
    for (int n = 1; n <= setupCount; ++n) before[static_cast<std::size_t>(n - 1)] = sim.setupLine(n);
    auto getSetup = setupForm()->link.getSetup;
    frmSetup->link.getSetup = [&, getSetup](int n, std::string& line) {
        sim.setFaults([n](MeterSim::Faults& f) {
            f.setup = n == 7 ? MeterSim::SetupFault::errSetup : MeterSim::SetupFault::none;
        });
        return getSetup(n, line);
    };
    openEditor();
    waitForTransfer();
    sim.setFaults([](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::none; });
    ASSERT_EQ(count(recorder, "Error retrieving setup information"), 1);
    // Row 10 is typed in by hand: it goes out, the other empty rows do not.
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(9, M::colName), QString("Hand10")));
    recorder.clear();
    sim.clearReceived();

    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    const std::string received = sim.received();
    for (int n = 1; n <= setupCount; ++n) {
        const bool sent = n <= 6 || n == 10;
        EXPECT_EQ(received.find("SSTO," + std::to_string(n) + ",") != std::string::npos, sent) << n;
        if (!sent) {
            EXPECT_EQ(sim.setupLine(n), before[static_cast<std::size_t>(n - 1)]) << n;
        }
    }
    EXPECT_EQ(sim.setupLine(10), R"("Hand10",,,,,,,,,,,)");
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_TRUE(recorder.messages()[0].text.starts_with("Setups 7 to 9 and 11 to 20 were not sent"))
        << recorder.messages()[0].text;
    EXPECT_EQ(frmSetup->pbProgress->value(), 20);
    EXPECT_TRUE(editorButtonsEnabled());
}

TEST_F(SetupE2E, AnOverlongFetchedSetupIsAFailedFetch) {
    // Setup 5's reply is longer than any setup line can be: the fetch stops there with its
    // message, so the row stays empty and a send leaves the meter's setup 5 alone.
    const std::string overlong = "\"Long5\",N,0,0,0,0,\"\",\"\",\"\",1,\"" + std::string(260, 'c') + "\",\"\"";
    sim.setSetupLine(5, overlong);
    openEditor();
    waitForTransfer();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "Error retrieving setup information");
    EXPECT_EQ(recorder.messages()[0].caption, "Setup Error");
    EXPECT_EQ(frmSetup->model->readSetupRow(3), meterSetup(4));
    EXPECT_EQ(frmSetup->model->readSetupRow(4), TSetupRecord{});
    EXPECT_EQ(frmSetup->pbProgress->value(), 4);
    EXPECT_EQ(sim.received().find("SGET,6\r"), std::string::npos);

    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    EXPECT_EQ(sim.setupLine(5), overlong);
}

TEST_F(SetupE2E, EmptiedNumberCellsGoToTheMeterAndComeBack) {
    openEditor();
    waitForTransfer();
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(1, M::colCableLoss), QString()));
    ASSERT_TRUE(frmSetup->model->setData(frmSetup->model->index(1, M::colFwdScale), QString()));
    const TSetupRecord edited = frmSetup->model->readSetupRow(1);
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    EXPECT_EQ(sim.setupLine(2), R"("Setup 2",N,,0,0.1,0,"1.8-30","DPS","100W",,"bench 2","")");

    // Opened again, the fetch reads the setup back with the two cells empty, and goes on.
    QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isVisible() && frmMain->btnSetup->isEnabled(); }, 10000));
    openEditor();
    waitForTransfer();
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(frmSetup->model->readSetupRow(1), edited);
    EXPECT_EQ(frmSetup->model->readSetupRow(19), meterSetup(20));
    EXPECT_EQ(frmSetup->pbProgress->value(), 20);
}

TEST_F(SetupE2E, AFetchedControlCharacterIsNamedAndStopsTheFetch) {
    sim.setSetupLine(3, "\"Tab\",N,0.5,0,0.1,0,\"\",\"\",\"\",100,\"a\tb\",\"\"");
    openEditor();
    waitForTransfer();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, "'a?b' holds a control character (Comments)");
    EXPECT_EQ(frmSetup->model->readSetupRow(1), meterSetup(2));
    EXPECT_EQ(frmSetup->model->readSetupRow(2), TSetupRecord{});
    EXPECT_EQ(sim.received().find("SGET,4\r"), std::string::npos);
    EXPECT_TRUE(editorButtonsEnabled());
}

TEST_F(SetupE2E, EnterOnCancelInThePasswordDialogLocksNothing) {
    openEditor();
    waitForTransfer();
    // Both entries typed, then Tab on to Cancel and Enter: the row stays unlocked and
    // setup 1 goes back to the meter with no password.
    bool enterOnCancel = false;
    whenPasswordShown([&enterOnCancel] {
        QTest::keyClicks(frmPassword->pwdEnter, "Bench1");
        QTest::keyClick(frmPassword->pwdEnter, Qt::Key_Tab);
        QTest::keyClicks(frmPassword->pwdVerify, "Bench1");
        QTest::keyClick(frmPassword->pwdVerify, Qt::Key_Tab);
        QTest::keyClick(frmPassword->btnPwdOk, Qt::Key_Tab);
        if (QApplication::focusWidget() != frmPassword->btnPwdCancel) return;
        enterOnCancel = true;
        QTest::keyClick(frmPassword->btnPwdCancel, Qt::Key_Return);
    });
    QTest::mouseClick(frmSetup->setupGrid->viewport(), Qt::LeftButton, {}, frmSetup->setupGrid->buttonRect(0).center());
    ASSERT_TRUE(enterOnCancel) << "Tab did not reach Cancel";
    EXPECT_FALSE(frmSetup->model->rowLocked(0));
    EXPECT_EQ(frmSetup->model->readSetupRow(0).password, "");

    // Enter in the verify entry presses OK and locks it.
    whenPasswordShown([] {
        QTest::keyClicks(frmPassword->pwdEnter, "Bench1");
        QTest::keyClick(frmPassword->pwdEnter, Qt::Key_Tab);
        QTest::keyClicks(frmPassword->pwdVerify, "Bench1");
        QTest::keyClick(frmPassword->pwdVerify, Qt::Key_Return);
    });
    QTest::mouseClick(frmSetup->setupGrid->viewport(), Qt::LeftButton, {}, frmSetup->setupGrid->buttonRect(0).center());
    EXPECT_TRUE(frmSetup->model->rowLocked(0));
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    EXPECT_TRUE(sim.setupLine(1).ends_with(",\"Bench1\""));
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(SetupE2E, CableIsPulledWhileTheEditorIsOpen) {
    openEditor();
    waitForTransfer();
    ASSERT_TRUE(recorder.messages().empty());
    sim.unplug();
    // The link reports the lost port once and closes it.
    ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }));
    ASSERT_TRUE(waitUntil([] { return !frmComm->isOpen(); }));
    recorder.clear();

    // Sending on the closed port fails as a transfer does: one message, buttons back.
    QTest::mouseClick(frmSetup->btnSend, Qt::LeftButton);
    waitForTransfer();
    EXPECT_EQ(count(recorder, "Error sending setup information"), 1);
    EXPECT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(frmSetup->pbProgress->value(), 0);
    EXPECT_TRUE(editorButtonsEnabled());

    QTest::mouseClick(frmSetup->btnClose, Qt::LeftButton);
    EXPECT_FALSE(frmSetup->isVisible());
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(frmMain->meter.commState, commNoMeter);
    e2e::keepRunning(1200);  // display ticks and polls on a closed port stay harmless
    EXPECT_TRUE(frmMain->isVisible());
}

}  // namespace
}  // namespace vrx
