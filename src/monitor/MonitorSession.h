#pragma once
// What the Monitor records from start-up, before and whether or not its window is ever
// built: the live samples of the display cycle and the event list with the active alarms.
// Plain C++; the window (Monitor.h) reads it.

#include "base/MeterSample.h"
#include "monitor/EventList.h"

#include <functional>

namespace vrx {

class MonitorSession : public SampleSubscriber {
public:
    MonitorSession() = default;
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    // Each display tick's sample.
    void onSample(const MeterSample& sample) override;

    // The event list and the alarm banner's list (see Monitor.h for who calls them).
    EventList events;

    // Called after each sample has been recorded.
    std::function<void()> onSampleAdded;
};

}  // namespace vrx
