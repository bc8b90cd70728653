// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A subscriber made of a function, on a stream for as long as it lives: for tests that watch
// the samples of a display cycle or stand between the cycle and another subscriber.

#include "base/MeterSample.h"

#include <functional>
#include <utility>

namespace vrx::test {

class SampleWatch : public SampleSubscriber {
public:
    SampleWatch(SampleStream& stream, std::function<void(const MeterSample&)> onEach)
        : stream_(stream), onEach_(std::move(onEach)) {
        stream_.subscribe(*this);
    }
    ~SampleWatch() { stream_.unsubscribe(*this); }
    SampleWatch(const SampleWatch&) = delete;
    SampleWatch& operator=(const SampleWatch&) = delete;

    void onSample(const MeterSample& sample) override { onEach_(sample); }

private:
    SampleStream& stream_;
    std::function<void(const MeterSample&)> onEach_;
};

}  // namespace vrx::test
