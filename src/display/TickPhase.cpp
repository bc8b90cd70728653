// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/TickPhase.h"

namespace vrx {

std::int64_t TickPhase::ticked(std::int64_t now) {
    last_ = now;
    next_ = now + periodMs;
    return next_;
}

std::int64_t TickPhase::restarted(std::int64_t now) { return ticked(now); }

std::int64_t TickPhase::replyArrived(std::int64_t now) {
    // The ticks that would follow this reply and the ones after it a period apart; the one
    // within half a period of the tick due becomes the next. A reply just after a tick thus
    // moves the tick after the next reply, not the next one.
    std::int64_t slot = now + afterReplyMs;
    const std::int64_t earliest = last_ + periodMs / 2;
    while (slot < earliest) slot += periodMs;
    while (slot >= earliest + periodMs) slot -= periodMs;
    // Only a tick still to come moves (a reply can come so late that its slot has passed).
    if (slot >= now) next_ = slot;
    return next_;
}

}  // namespace vrx
