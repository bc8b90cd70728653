// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The password dialog on the offscreen platform: shown with show() and driven with QTest,
// so no test waits in a modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "EditorTestSupport.h"
#include <QFontMetrics>

#include "setups/Password.h"

namespace vrx {
namespace {

using test::Message;
using test::MessageRecorder;

class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override { dlg.setVerifyShown(true); }
    void TearDown() override {
        if (dlg.isVisible()) dlg.btnPwdCancelClick();
    }
    void open(bool lockMode) {
        dlg.setVerifyShown(lockMode);
        dlg.setResult(0);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    MessageRecorder recorder;
    TfrmPassword dlg;
};

TEST_F(PasswordDialogTest, LayoutAndEntries) {
    EXPECT_EQ(dlg.windowTitle(), "Password");
    EXPECT_EQ(dlg.size(), QSize(189, 195));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed border";
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    for (QLineEdit* edit : {dlg.pwdEnter, dlg.pwdVerify}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->maxLength(), 8);
        EXPECT_EQ(edit->width(), 145);
    }
    EXPECT_EQ(dlg.pwdEnter->pos(), QPoint(16, 32));
    EXPECT_EQ(dlg.pwdVerify->pos(), QPoint(16, 96));
    EXPECT_EQ(dlg.lblVerify->text(), "Verify Password");
    // Every label shows its whole text inside the fixed client area, whatever the font.
    for (QLabel* label : {dlg.lblPassword, dlg.lblVerify, dlg.Label1}) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), dlg.width() - 1) << label->text().toStdString();
        EXPECT_LE(label->geometry().bottom(), label == dlg.Label1 ? dlg.btnPwdOk->y() - 1 : dlg.height())
            << label->text().toStdString();
    }
    EXPECT_EQ(dlg.Label1->text(), "Note: Passwords are case sensitive");
    EXPECT_TRUE(dlg.btnPwdOk->isDefault());
    EXPECT_EQ(dlg.btnPwdOk->text(), "OK");
    EXPECT_EQ(dlg.btnPwdCancel->text(), "Cancel");
}

struct LockCase {
    const char* name;
    QString enter;
    QString verify;
    bool closesWithOk;
};

TEST_F(PasswordDialogTest, LockModeRequiresTheSameEntryTwice) {
    const LockCase cases[] = {
        {"equal", "Secret1", "Secret1", true},       {"both empty", "", "", true},
        {"case differs", "Secret", "secret", false}, {"verify empty", "abc", "", false},
        {"enter empty", "", "abc", false},           {"trailing blank", "abc", "abc ", false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.messages.clear();
        open(true);
        type(dlg.pwdEnter, c.enter);
        type(dlg.pwdVerify, c.verify);
        QTest::mouseClick(dlg.btnPwdOk, Qt::LeftButton);
        if (c.closesWithOk) {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.pwdEnter->text(), c.enter) << "the caller reads pwdEnter after OK";
            EXPECT_TRUE(recorder.messages.empty());
        } else {
            EXPECT_TRUE(dlg.isVisible());
            ASSERT_EQ(recorder.messages.size(), 1u);
            EXPECT_EQ(recorder.messages[0], (Message{"Passwords do no match!", "Verify Error"}));
            // Both entries stay as typed so the user can correct one.
            EXPECT_EQ(dlg.pwdEnter->text(), c.enter);
            EXPECT_EQ(dlg.pwdVerify->text(), c.verify);
            QTest::mouseClick(dlg.btnPwdCancel, Qt::LeftButton);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
        }
    }
}

TEST_F(PasswordDialogTest, CorrectingTheVerifyEntryThenOk) {
    open(true);
    type(dlg.pwdEnter, "Abc");
    type(dlg.pwdVerify, "abc");
    QTest::mouseClick(dlg.btnPwdOk, Qt::LeftButton);
    ASSERT_TRUE(dlg.isVisible());
    dlg.pwdVerify->clear();
    type(dlg.pwdVerify, "Abc");
    QTest::keyClick(dlg.pwdVerify, Qt::Key_Return);  // Enter presses the default button
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(recorder.messages.size(), 1u);
}

// Enter presses the button that has the focus; in an entry, OK. Tabbing to Cancel and
// pressing Enter must never lock the row.
TEST_F(PasswordDialogTest, EnterPressesTheFocusedButton) {
    struct Case {
        const char* what;
        bool lockMode;
        int tabs;  // from pwdEnter: in lock mode 1 = pwdVerify, 2 = OK, 3 = Cancel
        Qt::Key key;
        int result;
    };
    const Case cases[] = {
        {"in the first entry", true, 0, Qt::Key_Return, QDialog::Accepted},
        {"in the verify entry", true, 1, Qt::Key_Return, QDialog::Accepted},
        {"on OK", true, 2, Qt::Key_Return, QDialog::Accepted},
        {"on Cancel", true, 3, Qt::Key_Return, QDialog::Rejected},
        {"on Cancel, keypad Enter", true, 3, Qt::Key_Enter, QDialog::Rejected},
        {"on Cancel in unlock mode", false, 2, Qt::Key_Return, QDialog::Rejected},
        {"on OK in unlock mode", false, 1, Qt::Key_Enter, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.lockMode);
        type(dlg.pwdEnter, "same");
        if (c.lockMode) type(dlg.pwdVerify, "same");
        dlg.pwdEnter->setFocus();
        for (int i = 0; i < c.tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const bool onCancel = focused == dlg.btnPwdCancel;
        EXPECT_EQ(onCancel, c.result == QDialog::Rejected) << focused->objectName().toStdString();
        QTest::keyClick(focused, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), c.result);
    }
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(PasswordDialogTest, UnlockModeClosesWithWhateverWasTyped) {
    for (const QString& typed : {QString("anything"), QString()}) {
        open(false);
        EXPECT_TRUE(dlg.pwdVerify->isHidden());
        EXPECT_TRUE(dlg.lblVerify->isHidden());
        type(dlg.pwdEnter, typed);
        QTest::mouseClick(dlg.btnPwdOk, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.pwdEnter->text(), typed);
    }
    EXPECT_TRUE(recorder.messages.empty()) << "unlock mode never reports anything";
}

// Escape is Cancel, from either entry and in either mode; a close request from the window
// system still is not: the caller gets OK or Cancel.
TEST_F(PasswordDialogTest, EscapeCancelsAndCloseRequestsDoNot) {
    for (bool lockMode : {true, false}) {
        open(lockMode);
        type(dlg.pwdEnter, "abc");
        EXPECT_FALSE(dlg.close());
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(lockMode ? dlg.pwdVerify : dlg.pwdEnter, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
}

// The line above the entries names the setup, within the dialog's fixed width, and goes when
// emptied.
TEST_F(PasswordDialogTest, SaysWhichSetupItLocks) {
    dlg.setSubject(QStringLiteral("Locks setup 20 (WWWWWWWW)"));
    open(true);
    ASSERT_TRUE(dlg.lblSubject->isVisible());
    EXPECT_EQ(dlg.lblSubject->text(), "Locks setup 20 (WWWWWWWW)");
    EXPECT_LE(dlg.lblSubject->geometry().right(), dlg.width());
    EXPECT_LE(dlg.lblSubject->geometry().bottom(), dlg.lblPassword->geometry().top());
    EXPECT_LE(QFontMetrics(dlg.lblSubject->font()).horizontalAdvance(dlg.lblSubject->text()), dlg.lblSubject->width());
    dlg.setSubject({});
    EXPECT_FALSE(dlg.lblSubject->isVisible());
}

TEST_F(PasswordDialogTest, EveryShowingStartsEmptyWithTheFocusOnEnter) {
    open(true);
    type(dlg.pwdEnter, "first");
    type(dlg.pwdVerify, "first");
    QTest::mouseClick(dlg.btnPwdOk, Qt::LeftButton);
    ASSERT_FALSE(dlg.isVisible());
    open(true);
    EXPECT_TRUE(dlg.pwdEnter->text().isEmpty());
    EXPECT_TRUE(dlg.pwdVerify->text().isEmpty());
    EXPECT_TRUE(dlg.pwdEnter->hasFocus());
}

TEST_F(PasswordDialogTest, NinthCharacterIsRefused) {
    open(true);
    type(dlg.pwdEnter, "123456789");
    type(dlg.pwdVerify, "abcdefghij");
    EXPECT_EQ(dlg.pwdEnter->text(), "12345678");
    EXPECT_EQ(dlg.pwdVerify->text(), "abcdefgh");
}

// Passwords travel as 8-bit Latin-1: a character outside it would be stored as '?', and
// "€1" and "Ω1" would then lock as the same password.
TEST_F(PasswordDialogTest, CharactersOutsideLatin1AreRefused) {
    open(true);
    // keyClicks takes ASCII only: send each character as the text of a key press.
    const auto typeText = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    typeText(dlg.pwdEnter, QString::fromUtf8("\u20ac1\u00e9"));
    typeText(dlg.pwdVerify, QString::fromUtf8("\u03a91\u00e9"));
    EXPECT_EQ(dlg.pwdEnter->text(), QString::fromUtf8("1\u00e9"));
    EXPECT_EQ(dlg.pwdVerify->text(), QString::fromUtf8("1\u00e9"));
}

// A password travels inside a command to the meter: a control character (a CR ends the
// command) is refused however it comes into the entry.
TEST_F(PasswordDialogTest, ControlCharactersAreRefused) {
    open(true);
    dlg.pwdEnter->setFocus();
    QTest::keyClicks(dlg.pwdEnter, "ab");
    for (const char* text : {"c\rd", "\t", "\x1B", "\x7F", "\n"}) {
        dlg.pwdEnter->insert(QString::fromLatin1(text));
        EXPECT_EQ(dlg.pwdEnter->text(), "ab") << static_cast<int>(text[0]);
    }
    dlg.pwdEnter->insert(QString::fromLatin1(" \xE9"));
    EXPECT_EQ(dlg.pwdEnter->text(), QString::fromLatin1("ab \xE9"));
}

TEST_F(PasswordDialogTest, ModalExecReturnsWithTheChoice) {
    dlg.setVerifyShown(true);
    test::whenShown(&dlg, [this](QDialog*) {
        QTest::keyClicks(dlg.pwdEnter, "pw");
        QTest::keyClicks(dlg.pwdVerify, "pw");
        QTest::mouseClick(dlg.btnPwdOk, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.pwdEnter->text(), "pw");
}

}  // namespace
}  // namespace vrx
