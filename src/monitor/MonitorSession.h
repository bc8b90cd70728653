// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Monitor records from start-up, before and whether or not its window is ever
// built: the live samples of the display cycle and the event list with the active alarms.
// Plain C++; the window (Monitor.h) reads it. The store keeps every sample of the newest
// day (about 43 bytes each with their summaries, 7.4 MB at two a second) and of what is older
// only the summaries of 128 samples, up to its capacity of seven days: about 9.7 MB in all.

#include "base/MeterSample.h"
#include "monitor/EventList.h"
#include "monitor/TrendData.h"

#include <functional>
#include <string>
#include <vector>

namespace vrx {

// An alarm limit drawn on the chart: on the axis of `channel`, in that quantity's unit as the
// chart shows it (return loss negative, powers in W).
struct AlarmLine {
    Channel channel = chVswr;
    double value = 0.0;
    std::string name;  // "VSWR above 2"
};

class MonitorSession : public SampleSubscriber {
public:
    // Every sample is kept for this long before the newest.
    static constexpr std::int64_t detailMs = 24 * 3600 * 1000;

    explicit MonitorSession(std::size_t capacity = SampleStore::defaultCapacity) : live(capacity, detailMs) {}
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    // Each display tick's sample: a reading in the data state, a gap in every other.
    void onSample(const MeterSample& sample) override;

    TrendData live;

    // The event list and the alarm banner's list (see Monitor.h for who calls them).
    EventList events;

    // The enabled alarm limits, asked for at each redraw (empty: none to draw).
    std::function<std::vector<AlarmLine>()> alarmLines;

    // Called after each sample has been recorded.
    std::function<void()> onSampleAdded;
};

}  // namespace vrx
