// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link's timer interface over a QTimer, for every piece of logic that runs on LinkTimer
// (the poll and setup timers of the link, the setup editor's opening timers).

#include <QTimer>

#include "link/LinkInterfaces.h"

namespace vrx {

// LinkTimer over a QTimer. QTimer restarts on start() and on setInterval() even when
// nothing changes; the link relies on a running timer keeping its period in both cases.
class QtLinkTimer : public LinkTimer {
public:
    QtLinkTimer();
    void start() override;
    void stop() override;
    void setInterval(int ms) override;
    int interval() const override { return timer_.interval(); }
    bool isActive() const override { return timer_.isActive(); }
    QTimer& timer() { return timer_; }

private:
    QTimer timer_;
};

}  // namespace vrx
