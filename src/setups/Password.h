// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The password dialog: asks for the password that locks a setup (typed twice) or the one
// that unlocks it (typed once). The caller chooses the mode by showing or hiding pwdVerify
// and lblVerify, shows the dialog modally and reads pwdEnter after OK. The dialog itself
// keeps and compares no setup password.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vrx {

class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* parent = nullptr);

    // At most this many characters in either entry.
    static constexpr int passwordMaxLength = 8;

    QLabel* lblPassword = nullptr;
    QLineEdit* pwdEnter = nullptr;
    QLabel* lblVerify = nullptr;
    QLineEdit* pwdVerify = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnPwdOk = nullptr;
    QPushButton* btnPwdCancel = nullptr;
    // Above the entries: which setup the password locks or unlocks.
    QLabel* lblSubject = nullptr;

    // Says which setup the dialog is shown for ("Locks setup 3 (TX1)"); empty hides the line.
    void setSubject(const QString& text);

    // Lock mode shows the verify entry, unlock mode hides it. Callers may also set the two
    // widgets' visibility themselves; this does just that.
    void setVerifyShown(bool shown);
    // True in lock mode (the verify entry is not hidden), whether or not the dialog is up.
    bool verifyShown() const;

public slots:
    void btnPwdOkClick();
    void btnPwdCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
};

}  // namespace vrx
