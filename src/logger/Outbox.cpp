// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/Outbox.h"

#include <algorithm>
#include <utility>

namespace vrx::logger {

// Both limits are at least 1: a capacity of 0 would have pushReading pop an empty deque, and a
// window of 0 would keep next() from ever handing anything over.
Outbox::Outbox(std::size_t capacity, std::size_t window)
    : capacity_(std::max<std::size_t>(capacity, 1)), window_(std::max<std::size_t>(window, 1)) {}

void Outbox::pushReading(OutMessage message) {
    if (readings_.size() >= capacity_) {
        readings_.pop_front();
        ++dropped_;
    }
    readings_.push_back(std::move(message));
}

void Outbox::setLatest(OutMessage message) {
    for (OutMessage& m : latest_) {
        if (m.topic == message.topic) {
            m = std::move(message);
            return;
        }
    }
    latest_.push_back(std::move(message));
}

void Outbox::connected() { connected_ = true; }

// inFlight_ stays as it is, since messages already handed over still await their acknowledgement
// after a reconnection.
void Outbox::disconnected() { connected_ = false; }

void Outbox::acknowledged() {
    // The count is unsigned: going below 0 would wrap to a huge number, and next() would find the
    // window full from then on.
    if (inFlight_ > 0) --inFlight_;
}

std::optional<OutMessage> Outbox::next() {
    if (!connected_ || inFlight_ >= window_) return std::nullopt;
    std::optional<OutMessage> out;
    if (!latest_.empty()) {
        out = std::move(latest_.front());
        latest_.erase(latest_.begin());
    } else if (!readings_.empty()) {
        out = std::move(readings_.front());
        readings_.pop_front();
    } else {
        return std::nullopt;
    }
    ++inFlight_;
    return out;
}

std::uint64_t Outbox::takeNewlyDropped() {
    const std::uint64_t n = dropped_ - reported_;
    reported_ = dropped_;
    return n;
}

}  // namespace vrx::logger
