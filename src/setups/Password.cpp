// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/Password.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "base/Messages.h"
#include "display/FontFit.h"
#include "setups/SetupTextValidator.h"

namespace vrx {

namespace {

QLineEdit* makePasswordEdit(QWidget* parent, int top) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(16, top, 145, 21);
    edit->setMaxLength(TfrmPassword::passwordMaxLength);
    edit->setValidator(new SetupTextValidator(edit));
    // Password echo also keeps the text out of the clipboard and the context menu's copy.
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

QLabel* makeLabel(QWidget* parent, const char* text, int left, int top, int clientWidth) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->move(left, top);
    // The client area is fixed and the note fills it in the font the dialog was laid out
    // for; a wider font would cut the text at the edge, so the label's font shrinks until
    // the whole text fits.
    const QFont font = fontToFit(label->font(), label->text(), {clientWidth - left, 1 << 16});
    label->setFont(font);
    fitLabelToText(label);
    return label;
}

}  // namespace

TfrmPassword::TfrmPassword(QWidget* parent)
    // A title but no title-bar buttons: OK and Cancel are the only ways out.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Password"));
    setModal(true);
    setFixedSize(189, 195);

    lblPassword = makeLabel(this, "Enter Password", 16, 16, width());
    pwdEnter = makePasswordEdit(this, 32);
    lblVerify = makeLabel(this, "Verify Password", 16, 80, width());
    pwdVerify = makePasswordEdit(this, 96);
    Label1 = makeLabel(this, "Note: Passwords are case sensitive", 8, 136, width());

    lblSubject = new QLabel(this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    QFont subjectFont = lblSubject->font();
    subjectFont.setBold(true);
    lblSubject->setFont(subjectFont);
    lblSubject->hide();

    btnPwdOk = new QPushButton(QStringLiteral("OK"), this);
    btnPwdOk->setGeometry(8, 160, 75, 25);
    btnPwdOk->setDefault(true);
    btnPwdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnPwdCancel->setGeometry(96, 160, 75, 25);
    btnPwdCancel->setAutoDefault(false);

    pwdEnter->setObjectName(QStringLiteral("pwdEnter"));
    pwdVerify->setObjectName(QStringLiteral("pwdVerify"));
    lblVerify->setObjectName(QStringLiteral("lblVerify"));
    btnPwdOk->setObjectName(QStringLiteral("btnPwdOk"));
    btnPwdCancel->setObjectName(QStringLiteral("btnPwdCancel"));

    setTabOrder(pwdEnter, pwdVerify);
    setTabOrder(pwdVerify, btnPwdOk);
    setTabOrder(btnPwdOk, btnPwdCancel);

    connect(btnPwdOk, &QPushButton::clicked, this, &TfrmPassword::btnPwdOkClick);
    connect(btnPwdCancel, &QPushButton::clicked, this, &TfrmPassword::btnPwdCancelClick);
}

void TfrmPassword::setSubject(const QString& text) {
    // The strip above "Enter Password": the dialog's own size and places stay as designed.
    QFont font = lblSubject->font();
    font.setPointSizeF(QLabel().font().pointSizeF());
    lblSubject->setText(text);
    lblSubject->setFont(fontToFit(font, text, {width() - 8, 16}));
    lblSubject->move(8, 0);
    fitLabelToText(lblSubject);
    lblSubject->setVisible(!text.isEmpty());
}

void TfrmPassword::setVerifyShown(bool shown) {
    pwdVerify->setVisible(shown);
    lblVerify->setVisible(shown);
}

bool TfrmPassword::verifyShown() const { return !pwdVerify->isHidden(); }

void TfrmPassword::btnPwdOkClick() {
    if (verifyShown() && pwdVerify->text() != pwdEnter->text()) {
        showMessage("Passwords do no match!", "Verify Error");
        return;
    }
    done(QDialog::Accepted);
}

void TfrmPassword::btnPwdCancelClick() { done(QDialog::Rejected); }

void TfrmPassword::FormShow() {
    // No password typed at an earlier showing is ever shown again.
    pwdEnter->clear();
    pwdVerify->clear();
    pwdEnter->setFocus(Qt::OtherFocusReason);
}

void TfrmPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmPassword::keyPressEvent(QKeyEvent* event) {
    // Escape is Cancel, as in any dialog: it changes no setup.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        btnPwdCancel->click();
        return;
    }
    // Enter presses the button that has the focus: Cancel when the user has moved to it, so
    // a row is never locked after Cancel was chosen. In an entry it presses OK, the default.
    if ((event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        (focusWidget() == btnPwdCancel ? btnPwdCancel : btnPwdOk)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmPassword::closeEvent(QCloseEvent* event) {
    // A close request from the window system (there is no close box, but Alt+F4 still
    // exists) is refused: the caller must get OK or Cancel.
    event->ignore();
}

}  // namespace vrx
