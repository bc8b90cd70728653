// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fakes of the link's narrow interfaces on a fake clock, for tests, the fuzzer and the
// benchmarks that drive the link logic without an event loop or a serial device.
// Header-only and free of the simulator, so that a fuzz target linking vrx_core alone can
// use them.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "link/LinkInterfaces.h"

namespace vrx::testing {

// Milliseconds that pass only when a test says so.
class FakeClock {
public:
    std::int64_t now() const { return now_; }
    void set(std::int64_t ms) { now_ = ms; }
    void advance(std::int64_t ms) { now_ += ms; }
    MonotonicClock monotonic() const {
        return [this] { return now_; };
    }

private:
    std::int64_t now_ = 0;
};

// Records what the logic writes; like the real port, writing while closed throws.
class FakePort : public MeterPort {
public:
    bool open = true;
    std::string written;
    int inFlushes = 0;
    std::size_t writtenWhenFlushed = 0;  // size of `written` at the last input flush
    int outFlushes = 0;
    // Runs after each write, like a meter that answers before the write call returns.
    std::function<void(std::string_view)> onWrite;
    // Runs at each input flush, for a wire that holds received bytes of its own.
    std::function<void()> onFlushIn;

    bool isOpen() const override { return open; }
    void putString(std::string_view bytes) override {
        if (!open) throw std::runtime_error("write to a closed port");
        written.append(bytes);
        if (onWrite) onWrite(bytes);
    }
    void flushInBuffer() override {
        ++inFlushes;
        writtenWhenFlushed = written.size();
        if (onFlushIn) onFlushIn();
    }
    void flushOutBuffer() override { ++outFlushes; }

    // What was written since the last call.
    std::string take() { return std::exchange(written, std::string{}); }
};

// A timer that keeps the interface's rules and counts the full periods that start() and
// setInterval() begin, so tests can tell "its period goes on" from "a new period begins".
// On a clock it also knows when its period ends; without one, time stands at 0.
class FakeTimer : public LinkTimer {
public:
    bool active = false;
    int ms = 0;
    int periodsBegun = 0;

    FakeTimer() = default;
    explicit FakeTimer(const FakeClock& clock) : clock_(&clock) {}

    void start() override {
        if (active) return;
        active = true;
        beginPeriod();
    }
    void stop() override { active = false; }
    void setInterval(int interval) override {
        if (interval == ms) return;
        ms = interval;
        if (active) beginPeriod();
    }
    int interval() const override { return ms; }
    bool isActive() const override { return active; }

    // When the running period ends; none while stopped.
    std::optional<std::int64_t> due() const {
        if (!active) return std::nullopt;
        return due_;
    }
    // True when the running period has ended by now; the next one then begins (a tick,
    // not counted in periodsBegun).
    bool takeTick() {
        if (!active || now() < due_) return false;
        due_ = now() + ms;
        return true;
    }

private:
    std::int64_t now() const { return clock_ ? clock_->now() : 0; }
    void beginPeriod() {
        ++periodsBegun;
        due_ = now() + ms;
    }

    const FakeClock* clock_ = nullptr;
    std::int64_t due_ = 0;
};

}  // namespace vrx::testing
