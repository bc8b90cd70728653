// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtMessages.h"

#include "base/Messages.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace vrx {

namespace {

// The window the box belongs over: the one the user works in, else (the window system has not
// handed the focus over yet, as right at start) the program's shown window.
QWidget* ownerWindow() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    return nullptr;
}

}  // namespace

void showMessageBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    ownerWindow());
    // Device names and meter text are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Some styles put a picture on the OK button too; the box carries none.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void installQtMessageSink() { setMessageSink(showMessageBox); }

}  // namespace vrx
