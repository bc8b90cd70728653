// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated meter and a MeterLink joined by a fake port on a fake clock: what the link
// writes reaches the simulator at once, and the simulator's replies reach the link when
// their time comes. Nothing moves until the test drives the wire, so every run is the same.
//
//   VirtualWire wire;
//   wire.link.protocol().resetLink();
//   ASSERT_TRUE(wire.runUntil([&] { return wire.state.commState == commData; }, 5000));

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FakeLink.h"
#include "MeterSim.h"
#include "base/MeterState.h"
#include "link/MeterLink.h"

namespace vrx::testing {

class VirtualWire {
public:
    FakeClock clock;
    MeterSim sim;
    MeterState state;
    FakePort port;
    FakeTimer pollTimer{clock};
    FakeTimer setupTimer{clock};
    MeterLink link{state, port, pollTimer, setupTimer, clock.monotonic()};

    VirtualWire() {
        port.onWrite = [this](std::string_view bytes) { sim.receive(bytes, clock.now()); };
        // Bytes still in flight are on the line, not in the input buffer: they stay.
        port.onFlushIn = [this] { link.framer().flush(); };
    }
    VirtualWire(const VirtualWire&) = delete;
    VirtualWire& operator=(const VirtualWire&) = delete;

    // Everything due by now, in the order an event loop would see it: the meter's bytes,
    // then the capture time-out, then the two timers' ticks.
    void process() {
        if (sim.hasOutput()) {
            const std::string bytes = sim.takeDue(clock.now());
            if (!bytes.empty()) link.accept(bytes);
        }
        link.checkTimeouts();
        if (pollTimer.takeTick()) link.dataPollTimerTimer();
        if (setupTimer.takeTick()) link.setupTimerTimer();
    }

    // When something is next due: a reply byte, a capture time-out or a timer tick.
    std::optional<std::int64_t> nextEvent() const {
        std::optional<std::int64_t> next;
        for (const auto& t : {sim.nextDue(), link.deadline(), pollTimer.due(), setupTimer.due()})
            if (t && (!next || *t < *next)) next = t;
        return next;
    }

    // Jumps from event to event until done() holds, for at most withinMs of simulated time.
    // The clock stops at the event that made it true, or at the bound.
    bool runUntil(const std::function<bool()>& done, std::int64_t withinMs) {
        const std::int64_t end = clock.now() + withinMs;
        for (long steps = 0; steps < maxSteps; ++steps) {
            if (done()) return true;
            const auto next = nextEvent();
            if (!next || *next > end) {
                clock.set(end);
                return done();
            }
            clock.set(std::max(clock.now(), *next));
            process();
        }
        throw std::logic_error("the virtual wire keeps finding events due at the same time");
    }
    void runFor(std::int64_t ms) {
        runUntil([] { return false; }, ms);
    }
    // No byte on its way to the link and no packet half received; timers may still run.
    bool quiet() const { return !sim.hasOutput() && !link.framer().holding(); }
    bool runUntilQuiet(std::int64_t withinMs) {
        return runUntil([this] { return quiet(); }, withinMs);
    }

private:
    static constexpr long maxSteps = 10'000'000;
};

}  // namespace vrx::testing
