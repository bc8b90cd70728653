// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmsDialog.h"

#include "base/Messages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace vrx {

namespace {

// Builds the alarm dialog and carries the settings between its widgets and the caller.
// editSettings fills the fields through showSettings, runs the dialog and hands back what accept
// has stored; accept gets that from enteredSettings, which reads and checks the fields. Numbers
// are shown by alarmNumberText and read by parseAlarmLimit, both with the same decimal separator.
// An entry that is refused brings a message, moves the focus to a field and keeps the dialog open.
// The caller's own settings are not touched: it receives a new set or nothing.
constexpr const char* caption = "Alarm Settings";

// Passes the size along, because a string_view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString rowName(AlarmKind kind) {
    if (isTimeAlarm(kind)) return qs(alarmName(kind)) + QStringLiteral(" lasting longer than");
    return qs(alarmName(kind));
}

// Object names without blanks: "VswrAbove", "NoVrx".
QString keyOf(AlarmKind kind) {
    QString name;
    bool upper = true;
    // A blank is dropped and raises the next letter; all others are lowered. "VSWR above" gives V,
    // then swr, then A after the blank, then bove: "VswrAbove".
    for (QChar c : qs(alarmName(kind))) {
        if (c == QLatin1Char(' ')) {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c.toLower();
        upper = false;
    }
    return name;
}

}  // namespace

// Each widget is given a parent or placed in a layout of one, so Qt deletes them with the dialog
// and the pointers kept in `rows` own nothing.
TfrmAlarms::TfrmAlarms(QWidget* parent, std::string decimalSeparator)
    : QDialog(parent), decimalSeparator_(std::move(decimalSeparator)) {
    setObjectName(QStringLiteral("frmAlarms"));
    setWindowTitle(QStringLiteral("Alarms"));

    auto* limits = new QGroupBox(QStringLiteral("Limits"), this);
    auto* grid = new QGridLayout(limits);
    // In the order of the grid columns filled below; the empty heading stands over the units.
    const QString heads[] = {QStringLiteral("Alarm"),      QStringLiteral("Limit"),     QString(),
                             QStringLiteral("Hysteresis"), QStringLiteral("Delay (s)"), QStringLiteral("Latching")};
    for (int c = 0; c < 6; ++c) grid->addWidget(new QLabel(heads[c], limits), 0, c);
    for (AlarmKind kind : allAlarmKinds) {
        // Grid row 0 holds the headings, so the alarms take rows 1 to 7 and the note goes into row
        // 8, alarmKindCount + 1.
        const int r = alarmIndex(kind) + 1;
        Row& row = rows[static_cast<std::size_t>(alarmIndex(kind))];
        const QString key = keyOf(kind);
        row.enabled = new QCheckBox(rowName(kind), limits);
        row.enabled->setObjectName(QStringLiteral("chk") + key);
        row.limit = new QLineEdit(limits);
        row.limit->setObjectName(QStringLiteral("edt") + key + QStringLiteral("Limit"));
        row.hysteresis = new QLineEdit(limits);
        row.hysteresis->setObjectName(QStringLiteral("edt") + key + QStringLiteral("Hysteresis"));
        row.delay = new QLineEdit(limits);
        row.delay->setObjectName(QStringLiteral("edt") + key + QStringLiteral("Delay"));
        row.latching = new QCheckBox(limits);
        row.latching->setObjectName(QStringLiteral("chk") + key + QStringLiteral("Latching"));
        for (QLineEdit* e : {row.limit, row.hysteresis, row.delay}) e->setMaximumWidth(80);
        if (isTimeAlarm(kind)) {
            // A time alarm has neither value, so its two fields stay in the grid but take no
            // input; showSettings leaves them empty.
            row.hysteresis->setEnabled(false);
            row.delay->setEnabled(false);
        }
        grid->addWidget(row.enabled, r, 0);
        grid->addWidget(row.limit, r, 1);
        grid->addWidget(new QLabel(qs(alarmUnit(kind)), limits), r, 2);
        grid->addWidget(row.hysteresis, r, 3);
        grid->addWidget(row.delay, r, 4);
        grid->addWidget(row.latching, r, 5, Qt::AlignCenter);
    }
    auto* note = new QLabel(
        QStringLiteral("An alarm trips once its value has been beyond the limit for the delay (0 to 60 s)\n"
                       "and clears once back past the limit by the hysteresis. A latching alarm stays\n"
                       "until acknowledged (View \u25b8 Acknowledge Alarms, Ctrl+K). Return loss is entered\n"
                       "as a positive number of dB."),
        limits);
    grid->addWidget(note, alarmKindCount + 1, 0, 1, 6);

    chkSound = new QCheckBox(QStringLiteral("Play a &sound while an alarm is not acknowledged"), this);
    chkSound->setObjectName(QStringLiteral("chkSound"));

    auto* action = new QGroupBox(QStringLiteral("Action on trip"), this);
    auto* actionLayout = new QGridLayout(action);
    edtProgram = new QLineEdit(action);
    edtProgram->setObjectName(QStringLiteral("edtProgram"));
    edtProgram->setPlaceholderText(QStringLiteral("none"));
    memArguments = new QPlainTextEdit(action);
    memArguments->setObjectName(QStringLiteral("memArguments"));
    // One line is one argument; wrapping would make a long one look like several.
    memArguments->setLineWrapMode(QPlainTextEdit::NoWrap);
    memArguments->setFixedHeight(80);
    auto* programLabel = new QLabel(QStringLiteral("&Program:"), action);
    // The label's Alt+P shortcut needs a buddy to hand the focus to.
    programLabel->setBuddy(edtProgram);
    actionLayout->addWidget(programLabel, 0, 0);
    actionLayout->addWidget(edtProgram, 0, 1);
    actionLayout->addWidget(new QLabel(QStringLiteral("Arguments,\none per line:"), action), 1, 0, Qt::AlignTop);
    actionLayout->addWidget(memArguments, 1, 1);
    auto* envNote = new QLabel(QStringLiteral("Run on each trip without a shell, with VRX_ALARM, VRX_VALUE, VRX_LIMIT\n"
                                              "and VRX_TIME in its environment; stopped after 10 s."),
                               action);
    actionLayout->addWidget(envNote, 2, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to the accept of this class, which may refuse and leave the dialog open. Cancel closes
    // without reading the fields.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAlarms::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmAlarms::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(limits);
    layout->addWidget(chkSound);
    layout->addWidget(action);
    layout->addWidget(buttons);
}

void TfrmAlarms::showSettings(const AlarmSettings& s) {
    for (AlarmKind kind : allAlarmKinds) {
        const Row& row = rows[static_cast<std::size_t>(alarmIndex(kind))];
        const AlarmLimit& a = s[kind];
        row.enabled->setChecked(a.enabled);
        row.limit->setText(qs(alarmNumberText(a.limit, decimalSeparator_)));
        row.hysteresis->setText(isTimeAlarm(kind) ? QString() : qs(alarmNumberText(a.hysteresis, decimalSeparator_)));
        row.delay->setText(isTimeAlarm(kind) ? QString() : qs(alarmNumberText(a.delaySeconds, decimalSeparator_)));
        row.latching->setChecked(a.latching);
    }
    chkSound->setChecked(s.sound);
    edtProgram->setText(QString::fromStdString(s.action.program));
    QStringList lines;
    for (const std::string& a : s.action.arguments) lines << QString::fromStdString(a);
    memArguments->setPlainText(lines.join(QLatin1Char('\n')));
}

// Stops at the first entry that is refused and returns nothing, so a caller cannot get a half-read
// set. Disabled alarms are read as well, and a bad number in one of them also blocks OK.
std::optional<AlarmSettings> TfrmAlarms::enteredSettings() {
    AlarmSettings s;
    for (AlarmKind kind : allAlarmKinds) {
        const Row& row = rows[static_cast<std::size_t>(alarmIndex(kind))];
        AlarmLimitEntry e;
        e.enabled = row.enabled->isChecked();
        e.limit = row.limit->text().toStdString();
        e.hysteresis = row.hysteresis->text().toStdString();
        e.delay = row.delay->text().toStdString();
        e.latching = row.latching->isChecked();
        const AlarmLimitParse p = parseAlarmLimit(kind, e, decimalSeparator_);
        // Exactly one of limit and error is set, so without a limit the error can be read.
        if (!p.limit) {
            showMessage(*p.error, caption);
            QLineEdit* field = row.limit;
            // The field is found by words in the message, so the texts made by the checks have to
            // keep "hysteresis" and "delay" in them; a message with neither leads to the limit
            // field. One that names both goes to the hysteresis, which is tested first.
            if (p.error->find("hysteresis") != std::string::npos)
                field = row.hysteresis;
            else if (p.error->find("delay") != std::string::npos)
                field = row.delay;
            field->setFocus();
            // With the text selected, typing replaces the refused entry.
            field->selectAll();
            return std::nullopt;
        }
        s[kind] = *p.limit;
    }
    s.sound = chkSound->isChecked();
    // Trimmed so that a field of blanks counts as no program. The arguments are kept as typed,
    // because blanks can be part of them.
    s.action.program = edtProgram->text().trimmed().toStdString();
    // An empty text splits into one empty line, which the loop below removes, leaving no
    // arguments. "a", blank, "b" and a final line break split into four lines; the last is dropped
    // and three arguments remain, the middle one empty.
    QStringList lines = memArguments->toPlainText().split(QLatin1Char('\n'));
    // A line break after the last argument adds none; blank lines in between are arguments.
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (const QString& a : lines) s.action.arguments.push_back(a.toStdString());
    // An empty program means no action, so arguments alone would be stored without effect. The
    // user is told instead.
    if (s.action.program.empty() && !s.action.arguments.empty()) {
        showMessage("Action: give the program to run, or remove its arguments.", caption);
        edtProgram->setFocus();
        return std::nullopt;
    }
    return s;
}

void TfrmAlarms::accept() {
    std::optional<AlarmSettings> s = enteredSettings();
    // Returning without QDialog::accept keeps the dialog open, with the message already shown and
    // the typed texts still in place.
    if (!s) return;
    // Stored before the base call, which ends exec() and lets editSettings read it.
    accepted_ = *s;
    QDialog::accept();
}

std::optional<AlarmSettings> TfrmAlarms::editSettings(const AlarmSettings& current) {
    showSettings(current);
    // exec() blocks until the dialog closes. accepted_ is read after an OK alone, so a cancelled
    // run cannot hand out what an earlier run of the same dialog stored.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return accepted_;
}

}  // namespace vrx
