// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: product name, version and release date, the program's picture and two
// notices. One instance (frmAbout) lives for the whole run and is shown modally.

#include <QDialog>

class QLabel;
class QPushButton;

namespace vrx {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // Puts the version and date texts into lblVersion and lblDate.
    void refreshVersionTexts();

    QLabel* Label1;
    QLabel* lblVersion;
    QLabel* lblDate;
    QLabel* ProgramIcon;
    QLabel* lblCopyright;
    QLabel* lblXGrid;
    QPushButton* btnAboutOK;

public slots:
    void btnAboutOKClick();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace vrx
