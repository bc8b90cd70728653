// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many alarm actions may start in a minute. A value flapping across a limit trips the
// alarm every other tick; each trip starting a program would fill the machine with them.
// Starts are counted over the last 60 s; a trip beyond the bound starts nothing.

#include <cstdint>
#include <deque>

namespace vrx {

class ActionStartBudget {
public:
    static constexpr int defaultPerMinute = 30;
    static constexpr std::int64_t windowMs = 60'000;

    enum class Verdict {
        start,         // counted; start the action
        refusedFirst,  // the bound was reached just now: tell the user (once)
        refused,       // still at the bound: note it, tell no one
    };
    // An action is due at `nowMs` (a monotonic clock).
    Verdict take(std::int64_t nowMs);

    int perMinute = defaultPerMinute;

private:
    std::deque<std::int64_t> starts_;
    bool told_ = false;  // the user heard of this run of refusals
};

}  // namespace vrx
