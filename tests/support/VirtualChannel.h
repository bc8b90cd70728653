// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole meter channel on a fake clock: the simulated meter and a ChannelCore joined by a
// fake port, with the poll, setup and tick timers as fakes on the same clock. What the link
// writes reaches the simulator at once, the simulator's replies reach the channel when their
// time comes, and the tick makes its samples when it is due. Nothing moves until the test
// drives it, so every run is the same. Several channels can share one clock and be driven
// together (runChannels), as one event loop would run them.
//
//   testing::VirtualChannel meter;
//   ASSERT_TRUE(meter.runUntil([&] { return meter.state().commState == commData; }, 5000));

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeLink.h"
#include "MeterSim.h"
#include "base/MeterSample.h"
#include "channel/ChannelCore.h"

namespace vrx::testing {

class VirtualChannel {
    FakeClock ownClock_;  // first: the members below may read it as they are made

public:
    // On a clock of its own, or on one shared with other channels.
    VirtualChannel() : VirtualChannel(ownClock_) {}
    explicit VirtualChannel(FakeClock& sharedClock, const RegionalSettings& regional = {})
        : clock(sharedClock),
          pollTimer(sharedClock),
          setupTimer(sharedClock),
          tickTimer(sharedClock),
          core(port, pollTimer, setupTimer, tickTimer, sharedClock.monotonic(), regional) {
        port.onWrite = [this](std::string_view bytes) { sim.receive(bytes, this->clock.now()); };
        // Samples carry the fake clock's time, the local time of day taken as UTC.
        core.cycle().clock = [this] {
            SampleTime t;
            t.utcMs = this->clock.now();
            const std::int64_t s = t.utcMs / 1000;
            t.local.hour = static_cast<int>(s / 3600 % 24);
            t.local.minute = static_cast<int>(s / 60 % 60);
            t.local.second = static_cast<int>(s % 60);
            t.local.millisecond = static_cast<int>(t.utcMs % 1000);
            return t;
        };
        core.startTicks();
    }
    VirtualChannel(const VirtualChannel&) = delete;
    VirtualChannel& operator=(const VirtualChannel&) = delete;

    FakeClock& clock;
    MeterSim sim;
    FakePort port;
    FakeTimer pollTimer;
    FakeTimer setupTimer;
    FakeTimer tickTimer;
    ChannelCore core;

    MeterState& state() { return core.state(); }

    // The cable pulled out: the port is closed and the channel told, as the adapter does.
    void unplug() {
        port.open = false;
        sim.clearOutput();
        core.portLost();
    }
    // Plugged in again and opened: the link looks for the meter.
    void replug() {
        port.open = true;
        core.resetLink();
    }

    // Everything due by now, in the order an event loop would see it: the meter's bytes,
    // then the capture time-out, then the timers' ticks.
    void process() {
        if (sim.hasOutput()) {
            const std::string bytes = sim.takeDue(clock.now());
            if (!bytes.empty() && port.open) core.accept(bytes);
        }
        core.checkTimeouts();
        if (pollTimer.takeTick()) core.dataPollTimerTimer();
        if (setupTimer.takeTick()) core.setupTimerTimer();
        if (tickTimer.takeTick()) core.displayTimerTimer();
    }

    // When something is next due: a reply byte, a capture time-out or a timer tick.
    std::optional<std::int64_t> nextEvent() const {
        std::optional<std::int64_t> next;
        for (const auto& t : {sim.nextDue(), core.deadline(), pollTimer.due(), setupTimer.due(), tickTimer.due()})
            if (t && (!next || *t < *next)) next = t;
        return next;
    }

    // Drives this channel alone; see runChannels.
    bool runUntil(const std::function<bool()>& done, std::int64_t withinMs);
    void runFor(std::int64_t ms) {
        runUntil([] { return false; }, ms);
    }
};

// Jumps from event to event of all the channels (which share one clock) until done() holds,
// for at most withinMs of simulated time. The clock stops at the event that made it true, or
// at the bound. Channels due at the same time are served in the order given.
inline bool runChannels(const std::vector<VirtualChannel*>& channels, const std::function<bool()>& done,
                        std::int64_t withinMs) {
    if (channels.empty()) return done();
    FakeClock& clock = channels.front()->clock;
    const std::int64_t end = clock.now() + withinMs;
    constexpr long maxSteps = 10'000'000;
    for (long steps = 0; steps < maxSteps; ++steps) {
        if (done()) return true;
        std::optional<std::int64_t> next;
        for (VirtualChannel* c : channels) {
            const auto t = c->nextEvent();
            if (t && (!next || *t < *next)) next = t;
        }
        if (!next || *next > end) {
            clock.set(end);
            return done();
        }
        clock.set(std::max(clock.now(), *next));
        for (VirtualChannel* c : channels) c->process();
    }
    throw std::logic_error("the virtual channels keep finding events due at the same time");
}

inline bool VirtualChannel::runUntil(const std::function<bool()>& done, std::int64_t withinMs) {
    return runChannels({this}, done, withinMs);
}

}  // namespace vrx::testing
