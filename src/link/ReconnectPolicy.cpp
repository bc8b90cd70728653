// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ReconnectPolicy.h"

#include <algorithm>
#include <utility>

namespace vrx {

ReconnectPolicy::ReconnectPolicy(LinkTimer& timer, Hooks hooks) : timer_(timer), hooks_(std::move(hooks)) {}

void ReconnectPolicy::begin(bool network) {
    stop();
    active_ = true;
    network_ = network;
    waitMs_ = network ? firstBackoffMs : devicePollMs;
    timer_.setInterval(waitMs_);
    timer_.start();
}

void ReconnectPolicy::stop() {
    timer_.stop();
    active_ = false;
    attempting_ = false;
    attempts_ = 0;
}

void ReconnectPolicy::timerTick() {
    if (!active_ || attempting_) return;
    if (network_) {
        // One attempt at a time; the next wait starts when this one has failed.
        timer_.stop();
    } else if (hooks_.devicePresent && !hooks_.devicePresent()) {
        return;  // the timer goes on ticking once a second
    }
    attempting_ = true;
    ++attempts_;
    if (hooks_.attempt) hooks_.attempt();  // may report its result before it returns
}

void ReconnectPolicy::attemptFailed() {
    if (!active_ || !attempting_) return;
    attempting_ = false;
    if (!network_) return;  // looked for again at the next tick
    waitMs_ = std::min(waitMs_ * 2, maxBackoffMs);
    timer_.setInterval(waitMs_);
    timer_.start();
}

}  // namespace vrx
