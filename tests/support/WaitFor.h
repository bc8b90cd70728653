// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one bounded wait of the tests: until a condition holds or the time is up, with the Qt
// event loop running when there is one (so timers, ports and queued calls go on), and a short
// sleep between looks otherwise. It never waits a fixed time.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

namespace vrx::test {

inline bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        if (QCoreApplication::instance())
            QTest::qWait(5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vrx::test
