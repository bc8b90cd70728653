#pragma once
// Fakes of the link's narrow interfaces, for tests that drive the link logic without an
// event loop or a serial device.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "link/LinkInterfaces.h"

namespace vrx::testing {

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

    bool isOpen() const override { return open; }
    void putString(std::string_view bytes) override {
        if (!open) throw std::runtime_error("write to a closed port");
        written.append(bytes);
        if (onWrite) onWrite(bytes);
    }
    void flushInBuffer() override {
        ++inFlushes;
        writtenWhenFlushed = written.size();
    }
    void flushOutBuffer() override { ++outFlushes; }

    // What was written since the last call.
    std::string take() { return std::exchange(written, std::string{}); }
};

// A timer that keeps the interface's rules and counts the full periods begun, so tests can
// tell "its period goes on" from "a new period begins".
class FakeTimer : public LinkTimer {
public:
    bool active = false;
    int ms = 0;
    int periodsBegun = 0;

    void start() override {
        if (active) return;
        active = true;
        ++periodsBegun;
    }
    void stop() override { active = false; }
    void setInterval(int interval) override {
        if (interval == ms) return;
        ms = interval;
        if (active) ++periodsBegun;
    }
    int interval() const override { return ms; }
    bool isActive() const override { return active; }
};

}  // namespace vrx::testing
