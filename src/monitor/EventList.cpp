// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/EventList.h"

#include <algorithm>
#include <utility>

namespace vrx {

void EventList::addEvent(std::int64_t utcMs, std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    events_.push_back({utcMs, std::move(text)});
    // Counts on when old events are dropped or the list is cleared, so it can exceed
    // events_.size().
    ++added_;
    while (events_.size() > capacity) events_.pop_front();
    changed();
}

void EventList::clearEvents() {
    events_.clear();
    changed();
}

void EventList::setActiveAlarms(std::vector<std::string> alarms) {
    for (auto& a : alarms)
        for (char& c : a)
            if (c == '\r' || c == '\n') c = ' ';
    // Compared after the line breaks are replaced, so repeating the same list in the same order
    // does not call onChanged again.
    if (alarms == alarms_) return;
    alarms_ = std::move(alarms);
    changed();
}

void EventList::setActiveAlarms(std::vector<std::string> alarms, std::int64_t utcMs) {
    // Only the newest span can be open; going from one non-empty list to another continues it.
    const bool wasActive = !spans_.empty() && spans_.back().toMs == AlarmSpan::open;
    if (!alarms.empty() && !wasActive) {
        spans_.push_back({utcMs, AlarmSpan::open});
        while (spans_.size() > spanCapacity) spans_.pop_front();
    } else if (alarms.empty() && wasActive) {
        // If the clock was set back, a span begun at 5000 and cleared at 4000 ends at 5000, never
        // before its start.
        spans_.back().toMs = std::max(utcMs, spans_.back().fromMs);
    }
    setActiveAlarms(std::move(alarms));
}

void EventList::changed() {
    if (onChanged) onChanged();
}

}  // namespace vrx
