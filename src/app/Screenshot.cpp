// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vrx {

void saveScreenshotWhenShown(QWidget* window, std::function<bool()> ready) {
    const QString file = qEnvironmentVariable("VRXTOOL_SCREENSHOT");
    if (file.isEmpty() || !window) return;
    // Looked at from the event loop, so the picture is taken once the window is exposed and
    // painted, and also while the start prompt's own loop runs.
    auto* poll = new QTimer(window);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, window, [poll, window, file, ready = std::move(ready)] {
        const QWindow* handle = window->windowHandle();
        if (!window->isVisible() || !handle || !handle->isExposed()) return;
        if (ready && !ready()) return;
        poll->stop();
        poll->deleteLater();
        // Written beside and renamed, so whoever waits for the file never reads half of it.
        const QString part = file + QStringLiteral(".part");
        QFile::remove(file);
        if (!window->grab().save(part, "PNG") || !QDir().rename(part, file)) {
            QFile::remove(part);
            qWarning("VRXTool: cannot write the screenshot %s", qPrintable(QDir::toNativeSeparators(file)));
        }
    });
    poll->start();
}

}  // namespace vrx
