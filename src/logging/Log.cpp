// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/Log.h"

#include "base/Folders.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace vrx {

namespace {

QListWidget* makeList(QWidget* parent, const QStringList& items, QRect place) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->addItems(items);
    list->setGeometry(place);
    return list;
}

}  // namespace

TfrmLogFreq::TfrmLogFreq(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmLogFreq");
    setWindowTitle("Logging Frequency");
    // The window font: small enough that all eight rates fit their list without scrolling.
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(228, 187);
    move(44, 62);

    // OK first, so it is the first in the tab order.
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(32, 136, 73, 33);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(128, 136, 73, 33);
    // Cancel is the default button; keyPressEvent gives Enter to it unless OK has the focus.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnCancel->setDefault(true);

    lbTimes = makeList(this, {"1", "2", "3", "4", "6", "12", "30", "60"}, QRect(16, 8, 33, 113));
    lbTimes->setObjectName("lbTimes");
    lblFreq = new QLabel("times per", this);
    lblFreq->setObjectName("lblFreq");
    lblFreq->move(64, 60);
    lblFreq->adjustSize();
    lbFreq = makeList(this, {"minute", "hour"}, QRect(120, 56, 73, 33));
    lbFreq->setObjectName("lbFreq");

    setTabOrder(btnOK, lbTimes);
    setTabOrder(lbTimes, lbFreq);
    setTabOrder(lbFreq, btnCancel);

    connect(btnOK, &QPushButton::clicked, this, &TfrmLogFreq::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLogFreq::btnCancelClick);
    // A double-click chooses its row (the first click has selected it) and closes with OK.
    for (QListWidget* list : {lbTimes, lbFreq})
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
}

void TfrmLogFreq::btnOKClick() { done(mrOK); }

void TfrmLogFreq::btnCancelClick() { done(mrCancel); }

void TfrmLogFreq::reject() { btnCancelClick(); }

void TfrmLogFreq::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, and Cancel everywhere else (in a list too): a stray
    // Enter never changes the rate.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            (focusWidget() == btnOK ? btnOK : btnCancel)->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

LogFrequencyChoice TfrmLogFreq::selection() const {
    auto row = [](const QListWidget* list) {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->row(selected.first());
    };
    return {row(lbTimes), row(lbFreq)};
}

std::optional<LogFrequencyChoice> TfrmLogFreq::chooseFrequency(int timesIndex, int perHour) {
    lbTimes->setCurrentRow(timesIndex);
    lbFreq->setCurrentRow(perHour != 0 ? 1 : 0);
    btnOK->setFocus();
    if (exec() != mrOK) return std::nullopt;
    return selection();
}

TLogSaveDialog::TLogSaveDialog(QWidget* parent) : QFileDialog(parent) {
    setObjectName("dlgSaveLog");
    setWindowTitle("Save logged data to file...");
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    setSizeGripEnabled(true);
}

void TLogSaveDialog::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() &&
        reportMissingFolder(QFile::encodeName(files.first()).toStdString(), "Save logged data to file..."))
        return;
    QFileDialog::accept();
}

std::optional<std::string> TLogSaveDialog::chooseLogFile() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QFile::encodeName(files.first()).toStdString();
}

}  // namespace vrx
