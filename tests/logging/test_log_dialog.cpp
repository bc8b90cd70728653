// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The logging-frequency dialog on Qt's offscreen platform. Modal runs are ended by a timer
// that acts on the dialog once exec() is running, so no test waits on a person.

#include "logging/Log.h"

#include "base/Messages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

using vrx::TfrmLogFreq;

// Runs `act` once the dialog is shown inside exec(), then the result of chooseFrequency.
std::optional<vrx::LogFrequencyChoice> choose(TfrmLogFreq& dlg, int times, int perHour, std::function<void()> act) {
    // A zero-delay timer waits for an event loop, so although it is queued before
    // chooseFrequency() it fires only once exec() is running. With the dialog as its context, a
    // timer still pending is dropped when the dialog is destroyed.
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        if (!dlg.isVisible()) return;
        act();
        // Never leave a modal run open if the action did not end it.
        QTimer::singleShot(0, &dlg, [&dlg] {
            // If `act` ended the run, the dialog is hidden and nothing happens here. Otherwise the
            // test is marked failed and done() ends exec(), so the suite goes on instead of
            // hanging.
            if (dlg.isVisible()) {
                ADD_FAILURE() << "dialog still open";
                dlg.done(0);
            }
        });
    });
    return dlg.chooseFrequency(times, perHour);
}

TEST(LogFreqDialog, LayoutAndTexts) {
    TfrmLogFreq dlg;
    EXPECT_EQ(dlg.windowTitle(), "Logging Frequency");
    EXPECT_EQ(dlg.size(), QSize(228, 187));
    // Equal minimum and maximum sizes mean that the user can't resize the dialog.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_EQ(dlg.pos(), QPoint(44, 62));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dlg.lbTimes->geometry(), QRect(16, 8, 33, 113));
    EXPECT_EQ(dlg.lbFreq->geometry(), QRect(120, 56, 73, 33));
    EXPECT_EQ(dlg.btnOK->geometry(), QRect(32, 136, 73, 33));
    EXPECT_EQ(dlg.btnCancel->geometry(), QRect(128, 136, 73, 33));
    EXPECT_EQ(dlg.lblFreq->pos(), QPoint(64, 60));
    EXPECT_EQ(dlg.lblFreq->text(), "times per");
    EXPECT_EQ(dlg.btnOK->text(), "OK");
    EXPECT_EQ(dlg.btnCancel->text(), "Cancel");
    // Cancel being the default button is what makes Enter in either list cancel; the
    // EnterInTimesList and EnterInUnitList cases depend on it.
    EXPECT_TRUE(dlg.btnCancel->isDefault());
    QStringList times, units;
    for (int i = 0; i < dlg.lbTimes->count(); ++i) times << dlg.lbTimes->item(i)->text();
    for (int i = 0; i < dlg.lbFreq->count(); ++i) units << dlg.lbFreq->item(i)->text();
    // The order matters: timesIndex is the row, not the number shown in it. Row 4 stands for "6"
    // and row 7 for "60".
    EXPECT_EQ(times, QStringList({"1", "2", "3", "4", "6", "12", "30", "60"}));
    // The row is also the value of perHour: 0 for minute, 1 for hour.
    EXPECT_EQ(units, QStringList({"minute", "hour"}));
}

TEST(LogFreqDialog, AllRowsOfBothListsAreVisibleWithoutScrolling) {
    TfrmLogFreq dlg;
    dlg.show();
    // Item rectangles are only compared once the window is up and its lists are laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (QListWidget* list : {dlg.lbTimes, dlg.lbFreq}) {
        // The viewport leaves out the frame and any scroll bars, and contains() needs the whole
        // rectangle inside, so a row cut off by a pixel fails.
        const QRect viewport = list->viewport()->rect();
        for (int i = 0; i < list->count(); ++i)
            EXPECT_TRUE(viewport.contains(list->visualItemRect(list->item(i))))
                << list->objectName().toStdString() << " row " << i;
    }
    dlg.hide();
}

TEST(LogFreqDialog, OpensOnTheRateInForceWithOkFocusedAndFirstInTabOrder) {
    TfrmLogFreq dlg;
    // These start with values that differ from the expected ones, so the test fails if the action
    // never runs.
    QWidget* focused = nullptr;
    vrx::LogFrequencyChoice shown{};
    QWidget* afterOk = nullptr;
    choose(dlg, 4, 1, [&] {
        focused = dlg.focusWidget();
        shown = dlg.selection();
        afterOk = dlg.btnOK->nextInFocusChain();
        // The state has been read by now; this only ends the modal run, and the returned choice is
        // ignored.
        dlg.btnCancelClick();
    });
    EXPECT_EQ(focused, dlg.btnOK);
    EXPECT_EQ(shown.timesIndex, 4);
    EXPECT_EQ(shown.perHour, 1);
    EXPECT_EQ(afterOk, dlg.lbTimes);
}

TEST(LogFreqDialog, OkReturnsTheSelectedRows) {
    TfrmLogFreq dlg;
    // Opened on rows 0 and 0, so the 7 and 1 expected below can only come from the rows set during
    // the run.
    const auto choice = choose(dlg, 0, 0, [&] {
        dlg.lbTimes->setCurrentRow(7);
        dlg.lbFreq->setCurrentRow(1);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->timesIndex, 7);
    EXPECT_EQ(choice->perHour, 1);
    EXPECT_EQ(dlg.result(), TfrmLogFreq::mrOK);
}

// A double-click on a row of either list chooses it and closes the dialog with OK.
TEST(LogFreqDialog, DoubleClickOnARowChoosesItAndClosesWithOk) {
    struct Case {
        const char* list;
        int row;
        vrx::LogFrequencyChoice want;
    };
    // Each case changes one list and leaves the other as opened with (2, 0): row 5 of the times
    // gives {5, 0}, row 1 of the units gives {2, 1}.
    for (const Case c : {Case{"lbTimes", 5, {5, 0}}, Case{"lbFreq", 1, {2, 1}}}) {
        TfrmLogFreq dlg;
        const auto choice = choose(dlg, 2, 0, [&] {
            QListWidget* list = std::string(c.list) == "lbTimes" ? dlg.lbTimes : dlg.lbFreq;
            // visualItemRect() is in viewport coordinates, so the mouse events go to the viewport
            // and not to the list itself.
            const QPoint at = list->visualItemRect(list->item(c.row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
        ASSERT_TRUE(choice.has_value()) << c.list;
        EXPECT_EQ(choice->timesIndex, c.want.timesIndex) << c.list;
        EXPECT_EQ(choice->perHour, c.want.perHour) << c.list;
        EXPECT_EQ(dlg.result(), TfrmLogFreq::mrOK) << c.list;
    }
}

// The name becomes the suffix of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct CancelCase {
    const char* name;
    std::function<void(TfrmLogFreq&)> act;
};

class LogFreqCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(LogFreqCancel, ReturnsNothing) {
    TfrmLogFreq dlg;
    const auto choice = choose(dlg, 2, 0, [&] {
        // Moves off the opening row 2 first, so the test shows that a changed selection is dropped
        // on cancel.
        dlg.lbTimes->setCurrentRow(6);
        GetParam().act(dlg);
    });
    EXPECT_FALSE(choice.has_value());
    EXPECT_EQ(dlg.result(), TfrmLogFreq::mrCancel);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LogFreqCancel,
    testing::Values(CancelCase{"CancelButton", [](TfrmLogFreq& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }},
                    CancelCase{"Escape", [](TfrmLogFreq& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
                    CancelCase{"EnterInTimesList",
                               [](TfrmLogFreq& d) {
                                   // The dialog opens with OK focused, where Return would accept.
                                   // From a list the key passes on to the dialog, which presses
                                   // its default button, Cancel.
                                   d.lbTimes->setFocus();
                                   QTest::keyClick(d.lbTimes, Qt::Key_Return);
                               }},
                    CancelCase{"EnterInUnitList",
                               [](TfrmLogFreq& d) {
                                   d.lbFreq->setFocus();
                                   // Key_Enter is the keypad's key, distinct from Key_Return; both
                                   // must cancel.
                                   QTest::keyClick(d.lbFreq, Qt::Key_Enter);
                               }},
                    CancelCase{"WindowClosed", [](TfrmLogFreq& d) { d.close(); }}),
    [](const testing::TestParamInfo<CancelCase>& p) { return std::string(p.param.name); });

TEST(LogFreqDialog, EnterOnAFocusedOkButtonAccepts) {
    TfrmLogFreq dlg;
    const auto choice = choose(dlg, 3, 0, [&] {
        dlg.btnOK->setFocus();
        QTest::keyClick(dlg.btnOK, Qt::Key_Return);
    });
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->timesIndex, 3);
}

class LogSaveDialog : public testing::Test {
protected:
    LogSaveDialog() {
        // The sink captures `this`, so it must not outlive the fixture; the destructor puts the
        // earlier one back. Entries are kept as "caption: text".
        previous = vrx::setMessageSink(
            [this](const std::string& text, const std::string& caption) { messages.push_back(caption + ": " + text); });
    }
    ~LogSaveDialog() override { vrx::setMessageSink(previous); }

    // Types `name` into the dialog's file name box and presses its accept button.
    static void typeAndAccept(vrx::TLogSaveDialog& dlg, const QString& name) {
        // Qt's own file dialog gives its name box this object name; a native dialog has no such
        // child. A failed ASSERT leaves only this helper, not the calling test.
        auto* edit = dlg.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        dlg.accept();
    }

    QTemporaryDir dir;
    std::vector<std::string> messages;
    vrx::MessageSink previous;
};

TEST_F(LogSaveDialog, TitleAndOptions) {
    vrx::TLogSaveDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Save logged data to file...");
    EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dlg.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dlg.defaultSuffix().isEmpty());
    EXPECT_LE(dlg.nameFilters().size(), 1);  // Qt's "All Files (*)" at most
    EXPECT_TRUE(dlg.isSizeGripEnabled());
}

TEST_F(LogSaveDialog, NameInAMissingFolderKeepsTheDialogOpenWithAMessage) {
    vrx::TLogSaveDialog dlg;
    dlg.setDirectory(dir.path());
    const QString missing = dir.filePath("missing/vrx.log");
    const QString good = dir.filePath("bench.log");
    bool stillOpen = false;
    QTimer::singleShot(0, &dlg, [&] {
        // Both names are tried within one exec(): the first must be refused with the dialog still
        // visible, the second must close it.
        typeAndAccept(dlg, missing);
        stillOpen = dlg.isVisible();
        typeAndAccept(dlg, good);
        // Ends the run if the good name was refused too; chosen is then empty and the test fails
        // instead of hanging.
        if (dlg.isVisible()) dlg.reject();
    });
    const std::optional<std::string> chosen = dlg.chooseLogFile();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages.size(), 1u);
    // Only the folder's path is looked for, so the message's wording may change.
    EXPECT_NE(messages[0].find(dir.filePath("missing").toStdString()), std::string::npos) << messages[0];
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, good.toStdString());
}

TEST_F(LogSaveDialog, ExistingFileIsTakenWithoutAQuestionAndCancelGivesNothing) {
    const QString existing = dir.filePath("vrx.log");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(existing).open(QIODevice::WriteOnly);
    vrx::TLogSaveDialog dlg;
    dlg.setDirectory(dir.path());
    QTimer::singleShot(0, &dlg, [&] { typeAndAccept(dlg, existing); });
    EXPECT_EQ(dlg.chooseLogFile(), existing.toStdString());
    // The same dialog runs again, so a cancel must not hand back the file chosen before.
    QTimer::singleShot(0, &dlg, [&] { dlg.reject(); });
    EXPECT_EQ(dlg.chooseLogFile(), std::nullopt);
    EXPECT_TRUE(messages.empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Test discovery runs this too, outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes GoogleTest's own flags out of argv before Qt reads the rest.
    testing::InitGoogleTest(&argc, argv);
    // Must exist before any test creates a widget, and reads QT_QPA_PLATFORM as it is constructed,
    // so the variable is set first.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
