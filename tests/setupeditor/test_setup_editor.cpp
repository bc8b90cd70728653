// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The setup editor window with a fake meter link and injected file dialogs: opening and
// fetching, sending, closing, the lock button through the real password dialog, and setup
// files. Nothing here blocks on a modal box or dialog. The opening's timing is the flow's
// and is tested on a fake clock (tests/setups/test_setup_editor_flow.cpp); here the two
// opening timers are fired at once, through their own connections, instead of after 2 s.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../setups/SetupTestPrint.h"
#include "EditorTestSupport.h"
#include "setups/Password.h"
#include "setups/Setup.h"
#include "setups/SetupFile.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupGridView.h"
#include "setups/SetupLine.h"

namespace vrx {
namespace {

using test::Message;
using test::MessageRecorder;
using test::waitFor;
using M = SetupGridModel;

const Message retrieveError{"Error retrieving setup information", "Setup Error"};
const Message sendError{"Error sending setup information", "Setup Error"};

// Setup n as the meter holds it: the setups 4 and 9 are locked.
std::string meterLine(int n) {
    const std::string password = (n == 4 || n == 9) ? "pw" + std::to_string(n) : "";
    return "\"S" + std::to_string(n) + "\",N," + std::to_string(n) + ".25,1,0.5,0,\"1-30\",\"K" + std::to_string(n) +
           "\",\"E\"," + std::to_string(n * 100) + ",\"c\",\"" + password + "\"";
}

// A meter behind SetupEditorLink: answers from its 20 lines, records what it is asked and
// can fail from a given setup on; every answer comes back through the event loop.
struct FakeMeter {
    std::array<std::string, setupCount> lines;
    std::vector<int> fetched;
    std::vector<std::string> stored;
    std::vector<std::string> calls;           // hand-back steps, in order
    int failFetchAt = 0;                      // setup number whose fetch fails
    int failStoreAt = 0;                      // setup number whose store fails
    std::function<std::string(int n)> reply;  // overrides the fetch reply

    FakeMeter() {
        for (int n = 1; n <= setupCount; ++n) lines[static_cast<std::size_t>(n - 1)] = meterLine(n);
    }

    SetupEditorLink link() {
        SetupEditorLink l;
        l.getSetup = [this](int n, std::string& line) {
            QTest::qWait(1);  // a nested wait, as the real link has
            fetched.push_back(n);
            if (n == failFetchAt) return false;
            line = reply ? reply(n) : std::to_string(n) + "," + lines[static_cast<std::size_t>(n - 1)];
            return true;
        };
        l.storeSetup = [this](int, const std::string& text) {
            QTest::qWait(1);
            const int n = std::stoi(text.substr(0, text.find(',')));
            if (n == failStoreAt) return false;
            stored.push_back(text);
            lines[static_cast<std::size_t>(n - 1)] = text.substr(text.find(',') + 1);
            return true;
        };
        l.giveBack = [this] { calls.push_back("giveBack"); };
        return l;
    }
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        editor.link = meter.link();
        editor.passwordDialog = [this] { return &password; };
        editor.dlgFileSave = [this](QWidget*) { return savePath; };
        editor.dlgFileOpen = [this](QWidget*) { return openPath; };
    }
    void TearDown() override {
        if (editor.isVisible() && !editor.transferring()) editor.btnCloseClick();
    }

    // Opens the editor and waits for the fetch to end.
    void openAndFetch() {
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        finishOpening();
    }
    // Ends the pause, then getTimer's delay, now rather than after 1500 and 500 ms; the flow
    // re-times both timers before it next starts them.
    void finishOpening() {
        endPause();
        fireGetTimer();
    }
    void endPause() {
        ASSERT_TRUE(editor.pauseTimer->isActive());
        editor.pauseTimer->start(0);
        ASSERT_TRUE(waitFor([&] { return !editor.pauseTimer->isActive(); }));
    }
    void fireGetTimer() {
        ASSERT_TRUE(editor.getTimer->isActive());
        editor.getTimer->start(0);
        ASSERT_TRUE(waitFor([&] { return !editor.getTimer->isActive() && !editor.transferring(); }));
    }
    bool buttonsEnabled() const {
        return editor.btnSend->isEnabled() && editor.btnSaveFile->isEnabled() && editor.btnReadFile->isEnabled() &&
               editor.btnClose->isEnabled();
    }
    bool buttonsDisabled() const {
        return !editor.btnSend->isEnabled() && !editor.btnSaveFile->isEnabled() && !editor.btnReadFile->isEnabled() &&
               !editor.btnClose->isEnabled();
    }
    TSetupRecord row(int r) const { return editor.model->readSetupRow(r); }
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray fileLines(int count, const char* end = "\r\n") {
        QByteArray bytes;
        for (int n = 1; n <= count; ++n) bytes += QByteArray::fromStdString(meterLine(n)) + end;
        return bytes;
    }
    TSetupRecord decoded(int n) { return decodeSetupLine("1," + meterLine(n)).record; }

    MessageRecorder recorder;
    QTemporaryDir dir;
    QString savePath;
    QString openPath;
    FakeMeter meter;
    TfrmPassword password;
    TfrmSetup editor;
};

TEST_F(EditorTest, Window) {
    EXPECT_EQ(editor.windowTitle(), "VRX Setups");
    EXPECT_EQ(editor.size(), QSize(1017, 516));
    const Qt::WindowFlags flags = editor.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    // (Qt adds the system-menu hint itself wherever there are minimise/maximise buttons.)
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(editor.btnSend->text(), "Send To VRX");
    EXPECT_EQ(editor.btnSaveFile->text(), "Save Setups To File");
    EXPECT_EQ(editor.btnReadFile->text(), "Read Setups from File");
    EXPECT_EQ(editor.btnClose->text(), "Close");
    EXPECT_EQ(editor.pbProgress->minimum(), 0);
    EXPECT_EQ(editor.pbProgress->maximum(), 20);
    EXPECT_EQ(editor.setupGrid->geometry(), QRect(0, 0, 1009, 377));
}

// The window is 1017 x 516 with its frame and title bar; the client area is what the frame
// leaves, and at that size every control stands where it was designed.
TEST_F(EditorTest, OuterSizeAndDesignedPlaces) {
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_EQ(editor.frameGeometry().size(), QSize(1017, 516));

    struct Case {
        QMargins frame;
        QSize client;
    } const cases[] = {
        {QMargins(4, 23, 4, 4), QSize(1009, 489)},  // a classic sizeable frame
        {QMargins(1, 37, 1, 1), QSize(1015, 478)},  // a thin border under a tall title bar
        {QMargins(), QSize(1017, 516)},             // no frame at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client.width());
        editor.fitOuterSize(c.frame);
        EXPECT_EQ(editor.size(), c.client);
        EXPECT_EQ(editor.setupGrid->geometry(), QRect(0, 0, 1009, 377));
        EXPECT_EQ(editor.pbProgress->geometry(), QRect(0, 392, 1017, 17));
        const std::pair<QPushButton*, int> buttons[] = {
            {editor.btnSend, 4}, {editor.btnSaveFile, 308}, {editor.btnReadFile, 612}, {editor.btnClose, 908}};
        for (const auto& [button, left] : buttons) {
            EXPECT_EQ(button->pos(), QPoint(left, 428)) << button->text().toStdString();
            EXPECT_LE(button->geometry().bottom(), editor.height() - 1) << button->text().toStdString();
        }
    }

    editor.fitOuterSize(QMargins(4, 23, 4, 4));
    EXPECT_TRUE(editor.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/setup-editor-in-a-frame.png")));

    // Resized by the user (or maximised), the grid takes the room and the rest follows it;
    // a frame learnt later no longer changes the size the user chose.
    editor.resize(1409, 789);
    EXPECT_EQ(editor.setupGrid->geometry(), QRect(0, 0, 1409, 677));
    EXPECT_EQ(editor.pbProgress->y(), 692);
    EXPECT_EQ(editor.btnClose->pos(), QPoint(1308, 728));
    editor.fitOuterSize(QMargins(2, 30, 2, 2));
    EXPECT_EQ(editor.size(), QSize(1409, 789));
}

TEST_F(EditorTest, ShowingArmsThePauseThenGetTimerThenFetchesAllTwenty) {
    // Rows left from an earlier opening are cleared at once.
    editor.model->showSetupRow(0, decoded(4));
    editor.show();
    EXPECT_TRUE(buttonsDisabled());
    EXPECT_EQ(row(0), TSetupRecord{});
    EXPECT_FALSE(editor.model->rowLocked(0));
    // The pause is a timer, so show() returns and events go on meanwhile.
    EXPECT_TRUE(editor.pauseTimer->isActive());
    EXPECT_EQ(editor.pauseTimer->interval(), TfrmSetup::openPauseMs);
    EXPECT_FALSE(editor.getTimer->isActive());
    EXPECT_TRUE(meter.fetched.empty());

    endPause();
    EXPECT_TRUE(editor.getTimer->isActive());
    EXPECT_EQ(editor.getTimer->interval(), TfrmSetup::getDelayMs);
    EXPECT_TRUE(meter.fetched.empty());
    EXPECT_TRUE(buttonsDisabled());

    fireGetTimer();
    EXPECT_EQ(meter.fetched.size(), 20u);
    for (int r = 0; r < setupCount; ++r) {
        EXPECT_EQ(row(r), decoded(r + 1)) << r;
        EXPECT_EQ(editor.model->rowLocked(r), r == 3 || r == 8) << r;
    }
    EXPECT_EQ(editor.pbProgress->value(), 20);
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(recorder.messages.empty());
    // One opening fetches once: no timer is left running.
    EXPECT_FALSE(editor.pauseTimer->isActive());
    EXPECT_FALSE(editor.getTimer->isActive());
}

TEST_F(EditorTest, FetchFailingAtSetupSevenKeepsTheRowsBefore) {
    meter.failFetchAt = 7;
    openAndFetch();
    EXPECT_EQ(meter.fetched.back(), 7);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(row(r), decoded(r + 1)) << r;
    for (int r = 6; r < setupCount; ++r) {
        EXPECT_EQ(row(r), TSetupRecord{}) << r;
        EXPECT_FALSE(editor.model->rowLocked(r));
    }
    EXPECT_EQ(recorder.messages, (std::vector<Message>{retrieveError}));
    EXPECT_EQ(editor.pbProgress->value(), 6);
    EXPECT_TRUE(buttonsEnabled());

    // Sending then stores setups 1 to 6 only: the meter keeps the setups never fetched, and
    // one message names them.
    recorder.messages.clear();
    const auto kept = meter.lines;
    editor.btnSendClick();
    ASSERT_EQ(meter.stored.size(), 6u);
    EXPECT_EQ(meter.stored[5].substr(0, 2), "6,");
    for (int n = 7; n <= setupCount; ++n)
        EXPECT_EQ(meter.lines[static_cast<std::size_t>(n - 1)], kept[static_cast<std::size_t>(n - 1)]) << n;
    EXPECT_EQ(recorder.messages,
              (std::vector<Message>{
                  {unsentSetupsMessage({7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), unsentSetupsCaption}}));
    EXPECT_EQ(editor.pbProgress->value(), 20);
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(EditorTest, FetchedLineWithANonNumberStopsWithAMessageNamingIt) {
    meter.reply = [](int n) {
        return n == 5 ? std::string("5,\"X\",N,1,2,3,4,\"\",\"\",\"\",12kW,\"\",\"\"")
                      : std::to_string(n) + "," + meterLine(n);
    };
    openAndFetch();
    EXPECT_EQ(meter.fetched.size(), 5u) << "the fetch stops at that setup";
    for (int r = 4; r < setupCount; ++r) EXPECT_EQ(row(r), TSetupRecord{}) << r;
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_NE(recorder.messages[0].text.find("12kW"), std::string::npos) << recorder.messages[0].text;
    EXPECT_EQ(editor.pbProgress->value(), 4);
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(EditorTest, SendStoresAllTwentyNumberedLinesAndStopsAtTheFirstFailure) {
    openAndFetch();
    ASSERT_TRUE(editor.model->setData(editor.model->index(0, M::colCableLoss), 2.5));
    editor.btnSendClick();
    ASSERT_EQ(meter.stored.size(), 20u);
    for (int r = 0; r < setupCount; ++r)
        EXPECT_EQ(meter.stored[static_cast<std::size_t>(r)], std::to_string(r + 1) + "," + editor.buildSetupLine(r));
    EXPECT_EQ(meter.stored[0].substr(0, 16), "1,\"S1\",N,2.5,1,0");
    EXPECT_TRUE(meter.stored[3].ends_with(",\"pw4\"")) << "locked setups go with their password";
    EXPECT_EQ(editor.pbProgress->value(), 20);

    meter.stored.clear();
    meter.failStoreAt = 12;
    editor.btnSendClick();
    EXPECT_EQ(meter.stored.size(), 11u);
    EXPECT_EQ(recorder.messages, (std::vector<Message>{sendError}));
    EXPECT_EQ(editor.pbProgress->value(), 11);
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(EditorTest, CloseHandsTheLinkBackInOrderAndIsRefusedDuringATransfer) {
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_FALSE(editor.close()) << "no closing while opening";
    editor.btnCloseClick();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(meter.calls.empty());
    finishOpening();

    editor.btnCloseClick();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(meter.calls, (std::vector<std::string>{"giveBack"}));

    // A close from the window system hands the link back the same way.
    meter.calls.clear();
    openAndFetch();
    EXPECT_TRUE(editor.close());
    EXPECT_EQ(meter.calls, (std::vector<std::string>{"giveBack"}));
}

TEST_F(EditorTest, AnEditorClosedWhileMinimisedOpensNormallyNextTime) {
    // The window system can close a minimised window (a task bar's menu). The next
    // "KNT Setup" hides the main window, so the editor must not come back as an icon.
    openAndFetch();
    editor.showMinimized();
    ASSERT_TRUE(editor.isMinimized());
    EXPECT_TRUE(editor.close());
    ASSERT_FALSE(editor.isVisible());
    openAndFetch();
    EXPECT_FALSE(editor.isMinimized());
}

TEST_F(EditorTest, ALinkThatThrowsIsShownAndTheButtonsComeBack) {
    meter.reply = [](int n) -> std::string {
        if (n == 3) throw std::runtime_error("Port COM1 is not open");
        return std::to_string(n) + "," + meterLine(n);
    };
    openAndFetch();
    EXPECT_EQ(row(1), decoded(2));
    EXPECT_EQ(row(2), TSetupRecord{});
    EXPECT_EQ(recorder.messages, (std::vector<Message>{{"Port COM1 is not open.", "VRXTool"}}));
    EXPECT_TRUE(buttonsEnabled());

    editor.link.storeSetup = [](int, const std::string&) -> bool { throw std::runtime_error("gone"); };
    QTest::mouseClick(editor.btnSend, Qt::LeftButton);
    EXPECT_EQ(recorder.messages.back(), (Message{"gone.", "VRXTool"}));
    EXPECT_TRUE(buttonsEnabled());
    editor.btnCloseClick();
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(EditorTest, ReopeningClearsEditsAndFetchesAfresh) {
    openAndFetch();
    ASSERT_TRUE(editor.model->setData(editor.model->index(1, M::colName), QString("edited")));
    editor.btnCloseClick();
    meter.fetched.clear();
    openAndFetch();
    EXPECT_EQ(meter.fetched.size(), 20u);
    EXPECT_EQ(row(1).name, "S2");
}

// ---- lock button through the password dialog -----------------------------------------

// Types into the dialog while its exec() runs and presses a button.
void answer(TfrmPassword& dlg, const QString& enter, const QString& verify, bool ok) {
    test::whenShown(&dlg, [&dlg, enter, verify, ok](QDialog*) {
        QTest::keyClicks(dlg.pwdEnter, enter);
        if (!dlg.pwdVerify->isHidden()) QTest::keyClicks(dlg.pwdVerify, verify);
        QTest::mouseClick(ok ? dlg.btnPwdOk : dlg.btnPwdCancel, Qt::LeftButton);
    });
}

// The dialog names the setup it locks or unlocks, by number and name.
TEST_F(EditorTest, ThePasswordDialogSaysWhichSetup) {
    openAndFetch();
    const int r = 2;
    auto pressAndRead = [&](const char* typed) {
        QString said;
        test::whenShown(&password, [&](QDialog*) {
            said = password.lblSubject->isVisible() ? password.lblSubject->text() : QString();
            QTest::keyClicks(password.pwdEnter, typed);
            if (!password.pwdVerify->isHidden()) QTest::keyClicks(password.pwdVerify, typed);
            QTest::mouseClick(password.btnPwdOk, Qt::LeftButton);
        });
        QTest::mouseClick(editor.setupGrid->viewport(), Qt::LeftButton, {}, editor.setupGrid->buttonRect(r).center());
        return said;
    };
    const QString name = QString::fromStdString(*row(r).name);
    EXPECT_EQ(pressAndRead("pw"), "Locks setup 3 (" + name + ")");
    ASSERT_TRUE(editor.model->rowLocked(r));
    EXPECT_EQ(pressAndRead("pw"), "Unlocks setup 3 (" + name + ")");
    EXPECT_FALSE(editor.model->rowLocked(r));
    EXPECT_TRUE(password.lblSubject->isHidden()) << "the line goes with the showing";
}

// Every button says what it does; each heading gives what its column holds, with the unit;
// each cell names its setup and, when locked, that it must be unlocked first.
TEST_F(EditorTest, ButtonsHeadingsAndCellsHaveTips) {
    for (QPushButton* b : {editor.btnSend, editor.btnSaveFile, editor.btnReadFile, editor.btnClose})
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    const std::pair<int, const char*> units[] = {
        {SetupGridModel::colCableLoss, "in dB"},        {SetupGridModel::colAttenuatorLoss, "in dB"},
        {SetupGridModel::colConnectorLoss, "in dB"},    {SetupGridModel::colCouplerOffset, "in dB"},
        {SetupGridModel::colFwdScale, "in W"},          {SetupGridModel::colName, "8 characters"},
        {SetupGridModel::colComments, "40 characters"},
    };
    for (const auto& [col, unit] : units)
        EXPECT_TRUE(editor.model->headerData(col, Qt::Horizontal, Qt::ToolTipRole).toString().contains(unit)) << col;
    for (int col = 0; col < SetupGridModel::colPassword; ++col)
        EXPECT_FALSE(editor.model->headerData(col, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty()) << col;
    // The headings themselves stay as designed.
    EXPECT_EQ(editor.model->headerData(SetupGridModel::colCableLoss, Qt::Horizontal).toString(), "Cable\nLoss");

    openAndFetch();
    const QModelIndex cell = editor.model->index(4, SetupGridModel::colCableLoss);
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith("Setup 5: Cable loss in dB"));
    answer(password, "pw", "pw", true);
    QTest::mouseClick(editor.setupGrid->viewport(), Qt::LeftButton, {}, editor.setupGrid->buttonRect(4).center());
    ASSERT_TRUE(editor.model->rowLocked(4));
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().contains("locked"))
        << cell.data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_EQ(editor.model->index(4, SetupGridModel::colLock).data(Qt::ToolTipRole).toString(),
              "Unlock setup 5 with its password");
}

TEST_F(EditorTest, LockAndUnlockThroughTheDialog) {
    openAndFetch();
    const int r = 0;
    auto press = [&] {
        QTest::mouseClick(editor.setupGrid->viewport(), Qt::LeftButton, {}, editor.setupGrid->buttonRect(r).center());
    };

    answer(password, "Ab1", "ab1", true);  // differing in case: the dialog stays open
    press();
    EXPECT_EQ(recorder.messages, (std::vector<Message>{{"Passwords do no match!", "Verify Error"}}));
    EXPECT_EQ(password.result(), -1) << "the dialog was left open and closed by the guard";
    EXPECT_FALSE(editor.model->rowLocked(r));

    answer(password, "", "", true);  // empty entries: stays unlocked
    press();
    EXPECT_FALSE(editor.model->rowLocked(r));
    EXPECT_EQ(row(r).password, "");

    answer(password, "Ab1", "Ab1", true);
    press();
    EXPECT_TRUE(editor.model->rowLocked(r));
    EXPECT_EQ(row(r).password, "Ab1");
    EXPECT_FALSE(password.pwdVerify->isHidden()) << "lock mode is restored";
    EXPECT_TRUE(password.pwdEnter->text().isEmpty()) << "the entry does not linger";

    bool verifyHiddenWhileUp = false;
    test::whenShown(&password, [&](QDialog*) {
        verifyHiddenWhileUp = password.pwdVerify->isHidden() && password.lblVerify->isHidden();
        QTest::keyClicks(password.pwdEnter, "ab1");  // wrong case
        QTest::mouseClick(password.btnPwdOk, Qt::LeftButton);
    });
    press();
    EXPECT_TRUE(verifyHiddenWhileUp) << "unlock asks once";
    EXPECT_TRUE(editor.model->rowLocked(r));
    EXPECT_FALSE(password.pwdVerify->isHidden());

    answer(password, "Ab1", "", false);  // right password but Cancel
    press();
    EXPECT_TRUE(editor.model->rowLocked(r));

    answer(password, "Ab1", "", true);
    press();
    EXPECT_FALSE(editor.model->rowLocked(r));
    EXPECT_EQ(row(r).password, "");
    EXPECT_EQ(recorder.messages.size(), 1u) << "a wrong password is no message";

    // Row 3 came locked from the meter: its exact password unlocks it, and the next send
    // carries the empty password.
    test::whenShown(&password, [&](QDialog*) {
        QTest::keyClicks(password.pwdEnter, "pw4");
        QTest::mouseClick(password.btnPwdOk, Qt::LeftButton);
    });
    editor.setupGridAction(M::colLock, 3);
    EXPECT_FALSE(editor.model->rowLocked(3));
    editor.btnSendClick();
    EXPECT_TRUE(meter.stored[3].ends_with(",\"\""));
}

// ---- setup files ----------------------------------------------------------------------

TEST_F(EditorTest, SaveAndReadBackGiveTheSameGrid) {
    openAndFetch();
    ASSERT_TRUE(editor.model->setData(editor.model->index(2, M::colCableLoss), QString("1.23456789012345")));
    savePath = dir.filePath("setups.txt");
    editor.btnSaveFileClick();
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(editor.pbProgress->value(), 20);
    EXPECT_TRUE(buttonsEnabled());

    QFile f(savePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.count("\r\n"), 20);
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromStdString(editor.buildSetupLine(0)) + "\r\n"));

    std::array<TSetupRecord, setupCount> before;
    for (int r = 0; r < setupCount; ++r) before[static_cast<std::size_t>(r)] = row(r);
    editor.model->clearGrid();
    openPath = savePath;
    editor.btnReadFileClick();
    EXPECT_TRUE(recorder.messages.empty());
    for (int r = 0; r < setupCount; ++r) {
        EXPECT_EQ(row(r), before[static_cast<std::size_t>(r)]) << r;
        EXPECT_EQ(editor.model->rowLocked(r), r == 3 || r == 8) << r;
    }
    EXPECT_EQ(row(2).cableLoss, 1.23456789012345);
}

TEST_F(EditorTest, CancelledDialogsChangeNothing) {
    openAndFetch();
    savePath.clear();
    openPath.clear();
    editor.btnSaveFileClick();
    editor.btnReadFileClick();
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(row(0), decoded(1));
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(EditorTest, FileDialogsAsShown) {
    struct Seen {
        QString title;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        bool confirmsOverwrite = false;
        QStringList filters;
    };
    // Looks at the dialog from inside its exec(), then cancels it.
    auto look = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = {dialog->windowTitle(), dialog->acceptMode(), dialog->fileMode(),
                    !dialog->testOption(QFileDialog::DontConfirmOverwrite), dialog->nameFilters()};
            dialog->reject();
        });
    };
    Seen save, open;
    look(save);
    EXPECT_TRUE(TfrmSetup::chooseSaveFile(&editor).isEmpty());
    look(open);
    EXPECT_TRUE(TfrmSetup::chooseOpenFile(&editor).isEmpty());

    EXPECT_EQ(save.title, "Save As");
    EXPECT_EQ(save.acceptMode, QFileDialog::AcceptSave);
    EXPECT_TRUE(save.confirmsOverwrite);
    EXPECT_EQ(open.title, "Open");
    EXPECT_EQ(open.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode, QFileDialog::ExistingFile);
    // No file type filter: every file is offered.
    for (const QStringList& filters : {save.filters, open.filters})
        EXPECT_TRUE(filters.isEmpty() || filters == QStringList{QStringLiteral("All Files (*)")})
            << filters.join(';').toStdString();
}

// As the log file's dialog does, the save dialog refuses a name in a folder that does not
// exist: it says so and stays open; a name in an existing folder is taken.
TEST_F(EditorTest, SaveDialogRefusesANameInAMissingFolder) {
    struct Case {
        QString chosen;
        bool accepted;
    } const cases[] = {
        {dir.filePath("nowhere/setups.txt"), false},
        {dir.filePath("setups.txt"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        recorder.messages.clear();
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // Typed into the name box, then what its Save button does.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "no name box";
                dialog->reject();
                return;
            }
            name->setText(c.chosen);
            QMetaObject::invokeMethod(dialog, "accept");
            stayedOpen = dialog->isVisible();
            if (stayedOpen) dialog->reject();
        });
        const QString got = TfrmSetup::chooseSaveFile(&editor);
        if (c.accepted) {
            EXPECT_EQ(got, c.chosen);
            EXPECT_TRUE(recorder.messages.empty());
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_TRUE(got.isEmpty());
            EXPECT_EQ(
                recorder.messages,
                (std::vector<Message>{
                    {"The folder \"" + dir.filePath("nowhere").toStdString() + "\" does not exist.", "Save As"}}));
        }
    }
}

struct ReadCase {
    const char* name;
    QByteArray bytes;
    int rowsFromFile;  // rows 0.. that show the file's setups
    std::vector<Message> messages;
    bool conversionMessage = false;
};

TEST_F(EditorTest, ReadingFiles) {
    const Message readError{"Error reading from file", "Read Error"};
    QByteArray lf;
    for (int n = 1; n <= 20; ++n) lf += QByteArray::fromStdString(meterLine(n)) + "\n";
    QByteArray with254 = fileLines(20);
    {
        // Line 3 of exactly 254 characters: ignored, the row keeps its contents.
        std::string l = meterLine(3);
        l.insert(l.size() - 1, std::string(254 - l.size(), 'x'));
        QByteArray lines;
        for (int n = 1; n <= 20; ++n) lines += QByteArray::fromStdString(n == 3 ? l : meterLine(n)) + "\r\n";
        with254 = lines;
    }
    QByteArray with255 = with254;
    with255.replace("xxxx\"", "xxxxx\"");
    QByteArray noLastEnd = fileLines(20);
    noLastEnd.chop(2);
    QByteArray emptyLine = fileLines(4) + "\r\n" + fileLines(20).mid(fileLines(5).size());
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);

    const std::vector<ReadCase> cases = {
        {"20 CR LF lines", fileLines(20), 20, {}},
        {"LF only", lf, 20, {}},
        {"no line end at the end", noLastEnd, 20, {}},
        {"21 lines: the 21st is not read", fileLines(21), 20, {}},
        {"19 lines", fileLines(19), 19, {readError}},
        {"a 254-character line is ignored", with254, 20, {}},
        {"a 255-character line is a read error", with255, 2, {readError}},
        {"an empty line is a conversion error", emptyLine, 4, {}, true},
        {"binary", binary, 0, {}, true},
        {"empty file", QByteArray(), 0, {readError}},
    };
    // What the rows show before each read: a marker setup.
    TSetupRecord marker = decodeSetupLine(R"(1,"OLD",N,9,9,9,9,"","","",9,"","")").record;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int r = 0; r < setupCount; ++r) editor.model->showSetupRow(r, marker);
        recorder.messages.clear();
        openPath = dir.filePath("in.txt");
        writeFile(openPath, c.bytes);
        editor.btnReadFileClick();
        const bool skipped3 = c.bytes.contains("xxxx\"\r\n");
        for (int r = 0; r < setupCount; ++r) {
            if (r < c.rowsFromFile && !(skipped3 && r == 2))
                EXPECT_EQ(row(r), decoded(r + 1)) << r;
            else
                EXPECT_EQ(row(r), marker) << r;
        }
        if (c.conversionMessage) {
            ASSERT_EQ(recorder.messages.size(), 1u);
            EXPECT_EQ(recorder.messages[0].caption, setupConversionCaption);
            const std::string& text = recorder.messages[0].text;
            EXPECT_TRUE(text.find("not a valid number") != std::string::npos ||
                        text.find("holds a control character") != std::string::npos)
                << text;
        } else {
            EXPECT_EQ(recorder.messages, c.messages);
        }
        EXPECT_TRUE(buttonsEnabled());
    }
}

TEST_F(EditorTest, FileErrors) {
    openAndFetch();
    ASSERT_EQ(editor.pbProgress->value(), 20);
    // A folder can be neither written as a file nor read as one. The progress bar starts
    // over only once a file has opened: here it keeps the fetch's 20 steps.
    int progressAtMessage = -1;
    recorder.onMessage = [&](const Message&) { progressAtMessage = editor.pbProgress->value(); };
    savePath = dir.filePath("sub");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    editor.btnSaveFileClick();
    EXPECT_EQ(progressAtMessage, 20);
    openPath = dir.filePath("missing.txt");
    progressAtMessage = -1;
    editor.btnReadFileClick();
    EXPECT_EQ(progressAtMessage, 20);
    EXPECT_EQ(recorder.messages, (std::vector<Message>{{"Error opening file for save", "Save Error"},
                                                       {"Error opening file for read", "Read Error"}}));
    EXPECT_EQ(row(0), decoded(1));
    EXPECT_EQ(editor.pbProgress->value(), 20);
    EXPECT_TRUE(buttonsEnabled());

    // A file that opens starts the bar over: a read that fails at line 5 stands at 4.
    openPath = dir.filePath("short.txt");
    writeFile(openPath, fileLines(4));
    editor.btnReadFileClick();
    EXPECT_EQ(editor.pbProgress->value(), 4);
}

TEST_F(EditorTest, SavingRowsWithoutValuesReadsBackTheSameGrid) {
    // After a fetch that stopped at setup 3, with a cell emptied in a fetched row: the file
    // holds empty fields, and reading it back shows every row as it was shown when saved.
    meter.failFetchAt = 3;
    openAndFetch();
    ASSERT_TRUE(editor.model->setData(editor.model->index(1, M::colFwdScale), QString()));
    recorder.messages.clear();
    // What each row shows: every cell's text and check box, and the lock state.
    auto shownRows = [this] {
        std::vector<std::string> rows;
        for (int r = 0; r < setupCount; ++r) {
            QStringList cells;
            for (int col = 0; col < M::colPassword; ++col) {
                const QModelIndex at = editor.model->index(r, col);
                cells << at.data(Qt::DisplayRole).toString() << at.data(Qt::CheckStateRole).toString();
            }
            cells << (editor.model->rowLocked(r) ? "locked" : "unlocked");
            rows.push_back(cells.join('|').toStdString());
        }
        return rows;
    };
    const auto before = shownRows();
    const std::string lineOfRow1 = editor.buildSetupLine(1);
    savePath = dir.filePath("partial.txt");
    editor.btnSaveFileClick();
    ASSERT_TRUE(recorder.messages.empty());
    for (int r = 0; r < setupCount; ++r) editor.model->showSetupRow(r, decoded(20));
    openPath = savePath;
    editor.btnReadFileClick();
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(shownRows(), before);
    EXPECT_EQ(editor.buildSetupLine(1), lineOfRow1);
    EXPECT_FALSE(row(1).fwdScale.has_value());
    EXPECT_FALSE(row(2).cableLoss.has_value());
    EXPECT_EQ(editor.pbProgress->value(), 20);
}

}  // namespace
}  // namespace vrx
