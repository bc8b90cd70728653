// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/QtLinkTimer.h"

namespace vrx {

QtLinkTimer::QtLinkTimer() { timer_.setTimerType(Qt::PreciseTimer); }

void QtLinkTimer::start() {
    if (!timer_.isActive()) timer_.start();
}

void QtLinkTimer::stop() { timer_.stop(); }

void QtLinkTimer::setInterval(int ms) {
    if (timer_.interval() != ms) timer_.setInterval(ms);  // restarts a running QTimer
}

}  // namespace vrx
