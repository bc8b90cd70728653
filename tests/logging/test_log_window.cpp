// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The "&Logging" menu of the main window, its "Logging" label and the two dialogs, on the
// offscreen platform without a meter: data ticks are fired as the display cycle fires them.

#include "app/Forms.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "logging/Log.h"

#include "LogTestFiles.h"
#include "support/FileSyncSeam.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <filesystem>

#include <string>
#include <vector>

namespace vrx {
namespace {

using test::headerLine;
using test::readWhole;

const char* const loggingCaption = "Logging Error!";

class LogWindow : public testing::Test {
protected:
    LogWindow() {
        previous = setMessageSink([this](const std::string& text, const std::string& caption) {
            if (caption != loggingCaption) return;  // the port prompt and the like
            messages.push_back(text);
            if (whileMessageOpen) whileMessageOpen();
        });
        w.logControl.logFileName = dir.file("vrx.log");
        w.meter.commState = commData;
        // The ticks below come in quick succession: each is given the time it stands for.
        w.displayCycle.clock = [this] {
            const std::int64_t ms = 1'798'020'000'000 + 500 * clockTicks++;
            return SampleTime{ms, localDateTimeAt(ms)};
        };
    }
    ~LogWindow() override { setMessageSink(previous); }

    // "&Active?" checked and "Logging" shown agree, and say whether logging is on.
    bool indicated() const {
        EXPECT_EQ(w.Active1->isChecked(), w.Logging->isVisibleTo(w.clientArea));
        return w.Active1->isChecked();
    }
    // Each tick's record is on the medium before the next tick.
    void dataTicks(int n) {
        for (int i = 0; i < n; ++i) {
            w.displayTimerTimer();
            w.logControl.drainLog();
        }
    }
    std::int64_t clockTicks = 0;
    std::size_t lines() const {
        std::size_t n = 0;
        for (char c : readWhole(w.logControl.logFileName)) n += c == '\n';
        return n;
    }

    test::ScratchFolder dir;
    MeterChannel channel;
    TfrmMain w{channel};
    std::vector<std::string> messages;
    std::function<void()> whileMessageOpen;
    MessageSink previous;
};

// The "Logging" label's tooltip: the log file's full path and the records written since
// logging was switched on, counted afresh at every switch-on.
TEST_F(LogWindow, LoggingLabelTellsTheFullPathAndTheRecordsSinceSwitchOn) {
    w.logControl.setFrequency(7, 0);  // 60 a minute: a record every second data tick
    const auto tip = [this] { return w.Logging->toolTip().toStdString(); };
    // A relative name is shown with the folder it was opened in.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    w.logControl.logFileName = "relative.log";
    w.Active1->trigger();
    const std::string full = dir.file("relative.log");
    EXPECT_EQ(tip(), "Logging to " + full + "\n0 records written since logging was switched on");
    dataTicks(2);
    EXPECT_EQ(tip(), "Logging to " + full + "\n1 record written since logging was switched on");
    dataTicks(4);
    EXPECT_EQ(tip(), "Logging to " + full + "\n3 records written since logging was switched on");
    w.Active1->trigger();
    w.Active1->trigger();
    EXPECT_EQ(tip(), "Logging to " + full + "\n0 records written since logging was switched on");
    w.Active1->trigger();
    std::filesystem::current_path(before);
}

TEST_F(LogWindow, ActiveSwitchesLoggingOnAndOffWithItsMarkAndLabel) {
    EXPECT_FALSE(indicated());
    w.Active1->trigger();
    EXPECT_TRUE(indicated());
    EXPECT_TRUE(w.logControl.logActive);
    dataTicks(1);
    EXPECT_EQ(lines(), 2u);
    w.Active1->trigger();
    EXPECT_FALSE(indicated());
    EXPECT_FALSE(w.logControl.logFileOpen());
    EXPECT_TRUE(messages.empty());
}

TEST_F(LogWindow, OnlyDisplayTicksOfTheDataStateCount) {
    w.displayTimer->stop();           // the ticks below are the only ones
    w.logControl.setFrequency(7, 0);  // a record every second data tick
    w.Active1->trigger();
    for (std::uint8_t state : {commNoMeter, commConfigured, commNoSensor}) {
        w.meter.commState = state;
        dataTicks(5);
    }
    EXPECT_EQ(lines(), 1u);  // the header alone
    w.meter.commState = commData;
    dataTicks(3);
    EXPECT_EQ(lines(), 3u);  // data ticks 1 and 3
}

TEST_F(LogWindow, FileThatCannotBeOpenedLeavesTheItemUncheckedAndSaysWhichFile) {
    w.logControl.logFileName = dir.file("no such folder/vrx.log");
    w.Active1->trigger();
    EXPECT_FALSE(indicated());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(w.logControl.logFileName), std::string::npos) << messages[0];
}

TEST_F(LogWindow, FailedWriteUnchecksBeforeItsMessageAndTicksMeanwhileDoNothing) {
    w.logControl.logFileName = "/dev/full";
    w.Active1->trigger();
    ASSERT_TRUE(indicated());
    bool offDuringMessage = false;
    whileMessageOpen = [&] {
        offDuringMessage = !indicated() && !w.logControl.logFileOpen();
        for (int i = 0; i < 10; ++i) w.displayTimerTimer();
    };
    // The writer thread meets the full disk; its report reaches the window through the
    // window's own event loop.
    w.displayTimerTimer();
    ASSERT_TRUE(test::waitFor([&] { return !messages.empty(); }));
    QTest::qWait(50);
    EXPECT_EQ(messages, std::vector<std::string>{"Error during logging.  Log file deactivated."});
    EXPECT_TRUE(offDuringMessage);
    EXPECT_FALSE(indicated());
}

// A medium that takes its time over a sync (seconds, on a USB stick or a network folder)
// holds up the log's writer, not the window: the display timer's ticks go on meanwhile.
TEST_F(LogWindow, DisplayTicksGoOnWhileASyncOfTheLogIsHeldUp) {
    test::FileSyncSeam seam;
    w.logControl.setFrequency(7, 0);  // a record every second data tick
    w.Active1->trigger();
    w.logControl.drainLog();
    int ticks = 0;
    QObject::connect(w.displayTimer, &QTimer::timeout, &w, [&] { ++ticks; });
    seam.hold();
    ASSERT_TRUE(test::waitFor([&] { return seam.holding(); }, 10000));
    const int syncs = seam.count();
    const int heldAt = ticks;
    ASSERT_TRUE(test::waitFor([&] { return ticks >= heldAt + 4; }, 20000));
    EXPECT_TRUE(seam.holding());
    EXPECT_EQ(seam.count(), syncs);
    // Let go: the records of the ticks meanwhile follow, in order, under one more sync.
    seam.release();
    w.Active1->trigger();
    w.logControl.drainLog();
    EXPECT_GE(lines(), 1u + 3u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LogWindow, FrequencyDialogOpensOnTheRateInForceAndOkAppliesIt) {
    TfrmLogFreq dlg(&w);
    frmLogFreq = &dlg;
    std::vector<LogFrequencyChoice> shown;
    auto answer = [&](int times, int unit, bool ok) {
        QTimer::singleShot(0, &dlg, [&, times, unit, ok] {
            shown.push_back(dlg.selection());
            dlg.lbTimes->setCurrentRow(times);
            dlg.lbFreq->setCurrentRow(unit);
            QTest::mouseClick(ok ? dlg.btnOK : dlg.btnCancel, Qt::LeftButton);
        });
        w.Frequency1->trigger();
    };
    answer(7, 0, true);
    EXPECT_EQ(w.logControl.logInterval, 2);
    answer(0, 1, false);  // cancelled: the rate stays
    EXPECT_EQ(w.logControl.logInterval, 2);
    answer(4, 1, true);
    EXPECT_EQ(w.logControl.logInterval, 1200);
    frmLogFreq = nullptr;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].timesIndex, 0);
    EXPECT_EQ(shown[1].timesIndex, 7);
    EXPECT_EQ(shown[1].perHour, 0);
    EXPECT_EQ(shown[2].timesIndex, 7);
}

TEST_F(LogWindow, SaveDialogChoosesTheFileForTheNextSwitchOn) {
    const std::string chosen = dir.file("bench.log");
    TLogSaveDialog* dialog = w.saveLogDialog();
    QTimer::singleShot(0, dialog, [&] {
        EXPECT_EQ(dialog->windowTitle(), "Save logged data to file...");
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(chosen));
        dialog->accept();
    });
    w.LogFile1->trigger();
    EXPECT_EQ(w.logControl.logFileName, chosen);
    w.Active1->trigger();
    dataTicks(1);
    EXPECT_EQ(readWhole(chosen).substr(0, headerLine.size()), headerLine);
}

TEST_F(LogWindow, ClosingTheWindowClosesTheLogWithoutAQuestion) {
    w.show();
    w.Active1->trigger();
    dataTicks(1);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.logControl.logFileOpen());
    EXPECT_EQ(lines(), 2u);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace vrx

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
