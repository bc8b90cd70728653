// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's byte stream through the framer into the protocol and the setup transfer.
// Property: the same packets come out, and the link ends in the same state, however the
// stream is split into reads. The first input byte seeds the split sizes.
#include "base/MeterState.h"
#include "link/MeterLink.h"
#include "support/FakeLink.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What one run leaves behind, copied out of the link objects so that two runs can be compared
// after those objects are gone.
struct Outcome {
    std::vector<std::pair<int, std::string>> packets;
    std::string written;
    vrx::MeterState state;
    vrx::LinkReadings readings;
    bool flags[6]{};
    std::string fetched;
    int pollInterval = 0;
    bool pollActive = false;
};

// NaN counts as equal to NaN here; with a plain == two identical runs that both hold NaN would be
// reported as different.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Builds a new port, timers, state and link for each call, so nothing carries over between runs.
// The clock stands still at 0, which leaves the sizes of the reads as the only difference between
// a split and a whole run.
Outcome run(std::string_view stream, std::uint8_t seed, bool split) {
    Outcome out;
    vrx::testing::FakePort port;
    vrx::testing::FakeTimer pollTimer, setupTimer;
    vrx::MeterState state;
    vrx::MeterLink meter(state, port, pollTimer, setupTimer, [] { return std::int64_t{0}; });
    meter.setPacketObserver([&](vrx::Detector d, const std::string& text) {
        // The cap bounds the memory a long stream can take. Later packets are not compared one by
        // one, but what they do to the state and the written bytes still is.
        if (out.packets.size() < 10000) out.packets.emplace_back(static_cast<int>(d), text);
    });
    const vrx::LinkProtocol& link = meter.protocol();
    const vrx::SetupTransfer& transfer = meter.transfer();
    // Both runs make these calls before the first byte, so the stream arrives with a transfer
    // already begun.
    meter.protocol().resetLink();
    meter.transfer().beginGet(3);

    // Unsigned arithmetic wraps, so the same seed gives the same splits each time and a failing
    // input can be replayed.
    std::uint32_t r = seed * 2654435761u + 1u;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        std::size_t n = stream.size() - pos;
        if (split) {
            r = r * 1103515245u + 12345u;
            // Reads of 1 to 7 bytes, cut to what is left; at least 1, or the loop would not end.
            // Seed 0 starts with r = 1, the next r is 1103527590, its upper half 16838 leaves 3
            // modulo 7, and the first read is 4 bytes.
            n = std::min<std::size_t>(n, 1 + (r >> 16) % 7);
        }
        meter.accept(stream.substr(pos, n));
        pos += n;
    }
    out.written = port.written;
    out.state = state;
    out.readings = link.readings();
    // The flags are compared by index alone, so another one needs a larger array and a higher
    // bound in the comparing loop.
    out.flags[0] = link.meterFound();
    out.flags[1] = link.configDone();
    out.flags[2] = link.dataPending();
    out.flags[3] = transfer.setupAbort();
    out.flags[4] = transfer.setupReceived();
    out.flags[5] = transfer.setupStored();
    out.fetched = transfer.fetchedLine();
    out.pollInterval = pollTimer.ms;
    out.pollActive = pollTimer.active;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A single byte is enough: the stream is then empty and the two runs compare their starting
    // states.
    if (size < 1) return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = run(stream, data[0], false);
    const Outcome parts = run(stream, data[0], true);

    if (whole.packets != parts.packets || whole.written != parts.written) std::abort();
    const vrx::MeterState& a = whole.state;
    const vrx::MeterState& b = parts.state;
    // Floating-point fields go through same() because of NaN; the others are compared directly.
    if (a.commState != b.commState || !same(a.fwdFullScale, b.fwdFullScale) || !same(a.rflFullScale, b.rflFullScale) ||
        !same(a.fwdRflRatio, b.fwdRflRatio) || a.features != b.features || a.elemType != b.elemType ||
        a.measType != b.measType || a.setupNum != b.setupNum || !same(a.offset, b.offset) ||
        !same(a.fwdFloor, b.fwdFloor) || !same(a.rflFloor, b.rflFloor))
        std::abort();
    if (!same(whole.readings.fwdReading, parts.readings.fwdReading) ||
        !same(whole.readings.rflReading, parts.readings.rflReading) || whole.readings.linked != parts.readings.linked)
        std::abort();
    for (int i = 0; i < 6; ++i)
        if (whole.flags[i] != parts.flags[i]) std::abort();
    if (whole.fetched != parts.fetched || whole.pollInterval != parts.pollInterval ||
        whole.pollActive != parts.pollActive)
        std::abort();
    // Readings are what the meter sent or 0: a converted reading is always finite.
    if (!std::isfinite(whole.readings.fwdReading) || !std::isfinite(whole.readings.rflReading)) std::abort();
    return 0;
}
