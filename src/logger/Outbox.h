// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One meter's messages on their way to the broker. Readings wait in a bounded queue while the
// broker is away or slow: when it is full the oldest reading goes and is counted. At most
// `window` messages are handed to the MQTT client and not yet acknowledged at any time, so
// the client's own memory stays small too; the client resends those itself after a
// reconnection, and they are older than anything still queued here, so the order holds.
// Retained values (the state word, the dropped count) are not queued: only the latest of each
// topic matters, and they go before the readings.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vrx::logger {

struct OutMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
};

class Outbox {
public:
    Outbox(std::size_t capacity, std::size_t window);

    // A reading to send; drops the oldest waiting one when the queue is full.
    void pushReading(OutMessage message);
    // A retained value to publish; replaces one of the same topic not yet sent.
    void setLatest(OutMessage message);

    // The client is connected / has lost the connection / acknowledged one message.
    void connected();
    void disconnected();
    void acknowledged();

    // The next message to hand to the client now, if the connection and the window allow:
    // the retained values first, then readings in order. Counts it as in flight.
    std::optional<OutMessage> next();

    bool isConnected() const { return connected_; }
    std::size_t waiting() const { return readings_.size(); }
    std::size_t inFlight() const { return inFlight_; }
    // Every reading dropped since the start.
    std::uint64_t dropped() const { return dropped_; }
    // Readings dropped since the last call (for the message on standard error).
    std::uint64_t takeNewlyDropped();

private:
    std::size_t capacity_;
    std::size_t window_;
    std::deque<OutMessage> readings_;
    std::vector<OutMessage> latest_;  // a few topics at most, in the order first set
    bool connected_ = false;
    std::size_t inFlight_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t reported_ = 0;
};

}  // namespace vrx::logger
