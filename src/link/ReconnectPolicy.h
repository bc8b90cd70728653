// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When to try a lost port again. A serial device comes back as a device file: it is looked
// for once a second and opened when it is there. A network meter gives no sign of coming
// back, so it is tried after 1 s, then after twice the previous wait up to 30 s, so that a
// proxy that is down for hours costs a connection attempt every half minute and no more.
//
// The policy only keeps time; the adapter says whether the device is there and makes the
// attempt, whose result (at once for a device, up to the connection time-out later for a
// network meter) it reports back.

#include <functional>

#include "link/LinkInterfaces.h"

namespace vrx {

class ReconnectPolicy {
public:
    static constexpr int devicePollMs = 1000;
    static constexpr int firstBackoffMs = 1000;
    static constexpr int maxBackoffMs = 30000;

    struct Hooks {
        std::function<bool()> devicePresent;  // for a device: is its file there again?
        std::function<void()> attempt;        // try to open; the result comes back below
    };

    // timer: one of the adapter's, used by nothing else.
    ReconnectPolicy(LinkTimer& timer, Hooks hooks);

    // The port was lost: start waiting for it. Starts afresh when already waiting.
    void begin(bool network);
    // Stop waiting (the user gave up, or the port was opened by other means).
    void stop();

    void timerTick();
    void attemptFailed();
    void attemptSucceeded() { stop(); }

    bool active() const { return active_; }
    bool attempting() const { return attempting_; }
    // The wait before the next attempt now (for a network meter, the current backoff step).
    int waitMs() const { return waitMs_; }
    int attempts() const { return attempts_; }

private:
    LinkTimer& timer_;
    Hooks hooks_;
    bool active_ = false;
    bool network_ = false;
    bool attempting_ = false;
    int waitMs_ = 0;
    int attempts_ = 0;
};

}  // namespace vrx
