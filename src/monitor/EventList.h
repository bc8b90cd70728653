// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Monitor's event list and alarm banner as plain data: what other parts of the program
// report (a reconnection, an alarm raised or cleared) and which alarms are active now. It
// lives from start-up, before the Monitor window is first built, so nothing reported early is
// lost; the window shows it when it exists and is told of each change through onChanged.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vrx {

// A span of time in which at least one alarm was active (tripped or held).
struct AlarmSpan {
    static constexpr std::int64_t open = std::numeric_limits<std::int64_t>::max();  // toMs of a span still going on
    std::int64_t fromMs = 0;
    std::int64_t toMs = open;
};

struct MonitorEvent {
    std::int64_t utcMs = 0;  // when it happened, milliseconds since 1970 UTC
    std::string text;        // one line, UTF-8, as the user reads it
};

class EventList {
public:
    // The newest events kept; older ones go, so a link that drops every few seconds for a
    // week cannot fill the memory.
    static constexpr std::size_t capacity = 10000;

    // Appends one event (any thread that is not the UI thread must not call this). Line
    // breaks in `text` become spaces.
    void addEvent(std::int64_t utcMs, std::string text);
    void clearEvents();
    const std::deque<MonitorEvent>& events() const { return events_; }
    // Events added since the start, the dropped ones included.
    std::uint64_t addedEvents() const { return added_; }

    // The alarms active now, one short text each ("Forward power below 10 W"), in the order
    // the caller wants them shown; an empty list hides the banner.
    void setActiveAlarms(std::vector<std::string> alarms);
    // The same at `utcMs`, which also marks where a span of active alarms starts or ends.
    void setActiveAlarms(std::vector<std::string> alarms, std::int64_t utcMs);
    const std::vector<std::string>& activeAlarms() const { return alarms_; }
    // The spans in which alarms were active, oldest first; the newest spanCapacity.
    static constexpr std::size_t spanCapacity = 5000;
    const std::deque<AlarmSpan>& alarmSpans() const { return spans_; }

    // Called after every change above.
    std::function<void()> onChanged;

private:
    void changed();

    std::deque<MonitorEvent> events_;
    std::uint64_t added_ = 0;
    std::vector<std::string> alarms_;
    std::deque<AlarmSpan> spans_;
};

}  // namespace vrx
