// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logging-frequency dialog: two lists that read as a sentence ("6 times per hour"), OK
// and Cancel. One instance (frmLogFreq) lives for the whole run and is shown modally by the
// main window's "F&requency..." item.

#include "logging/LogControl.h"

#include <QDialog>
#include <QFileDialog>

#include <optional>
#include <string>

class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;

namespace vrx {

class TfrmLogFreq : public QDialog {
    Q_OBJECT
public:
    // Modal results of the two buttons.
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;

    explicit TfrmLogFreq(QWidget* parent = nullptr);

    // Shows the dialog modally with the two lists set to the rate in force; the selected
    // rows when it is left by OK, nothing otherwise.
    std::optional<LogFrequencyChoice> chooseFrequency(int timesIndex, int perHour);
    // The selected rows now (-1 for a list without a selection).
    LogFrequencyChoice selection() const;

    QListWidget* lbTimes;
    QLabel* lblFreq;
    QListWidget* lbFreq;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public slots:
    void btnOKClick();
    void btnCancelClick();
    // Esc and the window's close: the same as Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The save dialog of "L&og File...": "Save logged data to file...", any name in a folder that
// exists, resizable, no file-type filter, no default extension and no overwrite question (the
// log is appended to, never replaced). Qt's own dialog, so the folder check below always runs.
class TLogSaveDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TLogSaveDialog(QWidget* parent = nullptr);

    // Shows the dialog modally; the chosen path (UTF-8), or nothing when cancelled.
    std::optional<std::string> chooseLogFile();

public slots:
    // Keeps the dialog open, with a message, when the chosen name lies in no existing folder.
    void accept() override;
};

}  // namespace vrx
