// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Alarms": the alarm settings dialog. One row per alarm (on/off, limit, hysteresis, delay,
// latching), the sound switch and the action (a program and its arguments, one per line).
// OK checks every row and keeps the dialog open with the first reason when one is refused.

#include "alarms/AlarmRules.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vrx {

class TfrmAlarms : public QDialog {
    Q_OBJECT
public:
    // Numbers are shown and read with `decimalSeparator` (the period is read too).
    TfrmAlarms(QWidget* parent, std::string decimalSeparator);

    // Shows `current` modally; the settings taken on OK, nothing on Cancel.
    std::optional<AlarmSettings> editSettings(const AlarmSettings& current);

    // Fills the fields.
    void showSettings(const AlarmSettings& settings);
    // The settings the fields hold; nothing, after telling the user why, when an entry is
    // refused (the field concerned gets the focus).
    std::optional<AlarmSettings> enteredSettings();
    // The settings OK took.
    const AlarmSettings& accepted() const { return accepted_; }

    struct Row {
        QCheckBox* enabled;
        QLineEdit* limit;
        QLineEdit* hysteresis;  // disabled for the time alarms
        QLineEdit* delay;       // disabled for the time alarms
        QCheckBox* latching;
    };
    std::array<Row, alarmKindCount> rows{};
    QCheckBox* chkSound;
    QLineEdit* edtProgram;
    QPlainTextEdit* memArguments;  // one argument per line

public slots:
    void accept() override;

private:
    std::string decimalSeparator_;
    AlarmSettings accepted_;
};

}  // namespace vrx
