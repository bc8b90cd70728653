// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/ActionStartBudget.h"

namespace vrx {

ActionStartBudget::Verdict ActionStartBudget::take(std::int64_t nowMs) {
    while (!starts_.empty() && nowMs - starts_.front() >= windowMs) starts_.pop_front();
    // Refused trips are not stored, so they never put off the next start.
    if (static_cast<int>(starts_.size()) < perMinute) {
        starts_.push_back(nowMs);
        // A granted start ends the run of refusals; the next refusal is told again.
        told_ = false;
        return Verdict::start;
    }
    return told_ ? Verdict::refused : (told_ = true, Verdict::refusedFirst);
}

}  // namespace vrx
