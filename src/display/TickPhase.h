// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the display tick runs. The tick keeps its 500 ms period, but follows the data replies:
// once polling runs, each tick runs right after the reply of its poll, in the wake-up that read
// it, so the panel, the samples and the log show a reading a few milliseconds old rather than
// up to a tick old (the poll and the tick would otherwise fall against each other at random),
// and the tick costs no wake-up of its own. A tick that followed a reply leaves the next reply
// replySlackMs to be late: the next tick is due a period and that much later, and the reply,
// when it comes in time, brings it forward to itself.
//
// A reply moves the next tick only within half a period either way of where it was due, so
// two ticks are never closer than 250 ms nor further apart than 750 ms: no tick is skipped or
// doubled when the phase is set (link-up) or moves (a "!" refresh, a lost and found meter, a
// late reply). Without replies the tick just keeps its period.
//
// Times are milliseconds of one monotonic clock.

#include <cstdint>

namespace vrx {

class TickPhase {
public:
    static constexpr std::int64_t periodMs = 500;
    // How late a reply may be against the one a period before and still have its tick.
    static constexpr std::int64_t replySlackMs = 10;

    // The tick ran at `now`; returns when the next is due: a period later, and replySlackMs
    // more after the tick of a reply.
    std::int64_t ticked(std::int64_t now);
    // A data reply arrived at `now`; returns when the next tick is due now.
    std::int64_t replyArrived(std::int64_t now);
    // The tick was stopped and starts again at `now` (the setup editor gave the link back):
    // the next tick a period later, as from a fresh start.
    std::int64_t restarted(std::int64_t now);

    std::int64_t nextTick() const { return next_; }

private:
    std::int64_t last_ = 0;  // the last tick, or the (re)start
    std::int64_t next_ = periodMs;
    bool atReply_ = false;  // the next tick is the one of a reply that has arrived
};

}  // namespace vrx
