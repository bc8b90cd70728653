// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the setup editor tests: a message recorder, and an action run while a
// modal dialog's exec() is waiting.

#include "support/WaitFor.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Messages.h"

namespace vrx::test {

struct Message {
    std::string text;
    std::string caption;
    bool operator==(const Message&) const = default;
};

// Records every message for the lifetime of the recorder.
class MessageRecorder {
public:
    MessageRecorder()
        : previous_(setMessageSink([this](const std::string& text, const std::string& caption) {
              messages.push_back({text, caption});
              if (onMessage) onMessage(messages.back());
          })) {}
    ~MessageRecorder() { setMessageSink(std::move(previous_)); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<Message> messages;
    std::function<void(const Message&)> onMessage;

private:
    MessageSink previous_;
};

// Runs act(dialog) as soon as dialog is shown, from inside its exec(); if the dialog is
// still up afterwards (the action left it open), a fallback closes it so no test hangs.
inline void whenShown(QDialog* dialog, std::function<void(QDialog*)> act) {
    auto* poll = new QTimer(dialog);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll, act = std::move(act)] {
        if (!dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
        if (dialog->isVisible()) {
            QTimer::singleShot(2000, dialog, [dialog] {
                if (dialog->isVisible()) dialog->done(-1);  // hang guard: -1 tells the test
            });
        }
    });
    poll->start();
}

}  // namespace vrx::test
