// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/TickPhase.h"

#include <algorithm>

namespace vrx {

std::int64_t TickPhase::ticked(std::int64_t now) {
    last_ = now;
    next_ = now + periodMs + (atReply_ ? replySlackMs : 0);
    atReply_ = false;
    return next_;
}

std::int64_t TickPhase::restarted(std::int64_t now) {
    atReply_ = false;
    return ticked(now);
}

std::int64_t TickPhase::replyArrived(std::int64_t now) {
    // The next tick may come from half a period after the last one up to, not including,
    // one and a half periods after it.
    const std::int64_t earliest = last_ + periodMs / 2;
    const std::int64_t latest = earliest + periodMs - 1;
    if (now > latest) return next_;  // its tick has passed (the event loop was busy)
    if (now >= earliest) {
        next_ = now;
        atReply_ = true;
    } else {
        // Just after a tick: the tick after the next reply, which it leaves time to come.
        next_ = std::min(now + periodMs + replySlackMs, latest);
    }
    return next_;
}

}  // namespace vrx
