// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The narrow interfaces through which the link logic acts on the world. The Qt adapter
// (MeterChannel) implements them over QSerialPort, TcpPort and QTimer; tests implement them
// with fakes.

#include <cstdint>
#include <functional>
#include <string_view>

namespace vrx {

// The serial port as the link logic sees it. Bytes pass unchanged in both directions.
class MeterPort {
public:
    virtual ~MeterPort() = default;
    virtual bool isOpen() const = 0;
    // Queues the bytes for sending, no terminator added. Writing to a closed port is an
    // error (the adapter throws); the logic checks isOpen() where the protocol says so.
    virtual void putString(std::string_view bytes) = 0;
    // Discards every received byte the framer has not yet taken.
    virtual void flushInBuffer() = 0;
    // Discards every queued byte not yet sent.
    virtual void flushOutBuffer() = 0;
};

// A repeating timer. Starting a stopped timer begins a full period; changing the interval of
// a running timer begins a new full period; setting the interval it already has, or starting
// a timer that runs, changes nothing.
class LinkTimer {
public:
    virtual ~LinkTimer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual bool isActive() const = 0;
};

// Monotonic milliseconds, for capture time-outs.
using MonotonicClock = std::function<std::int64_t()>;

}  // namespace vrx
