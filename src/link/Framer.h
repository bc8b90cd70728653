// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the meter's byte stream into packets. Bytes go in through accept(), time goes in
// through the injected clock and checkTimeouts(), packets come out through one handler, in
// the order they completed. No I/O of its own.
//
// Five detectors, in order of precedence:
//   pktInterrogate  "4689" ... CR LF   digits, exact        text: the whole packet
//   pktConfig       "C"    ... CR LF   capital C only       text: the body
//   pktData         "D"    ... CR LF   "D" or "d"           text: the body
//   pktError        "ERR"  ... CR LF   either case          text: the body
//   pktSetup        "S"    ... CR      "S" or "s"           text: the body
// While no detector holds the stream every enabled detector searches for its start string;
// the first to complete it holds the stream until its end string, and only it sees those
// bytes. Bytes outside packets are discarded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/LinkInterfaces.h"

namespace vrx {

enum class Detector : int { pktInterrogate = 0, pktConfig, pktData, pktError, pktSetup };
constexpr std::size_t detectorCount = 5;

// Capture time-outs: 2184 and 5000 ticks of 55 ms, counted from the start string.
constexpr std::int64_t lineCaptureTimeoutMs = 2184 * 55;   // 120.12 s
constexpr std::int64_t setupCaptureTimeoutMs = 5000 * 55;  // 275 s
// A body longer than this is not a reply the meter sends; the packet is dropped whole (at
// 9600 baud the time-out alone would allow ~115 kB, and far more on a pseudo-terminal).
constexpr std::size_t maxPacketBody = 64 * 1024;

class Framer {
public:
    using PacketHandler = std::function<void(Detector, const std::string& text)>;

    explicit Framer(MonotonicClock clock);

    // Receives every completed packet. The handler may call back into the framer: enable or
    // disable detectors, flush, reset, even accept() more bytes (they are framed in order
    // after the bytes still waiting).
    void setPacketHandler(PacketHandler handler) { handler_ = std::move(handler); }

    // Bytes as they arrive from the port.
    void accept(std::string_view bytes);

    // Gives up on a packet held past its capture time-out. accept() checks too; call this
    // while holding() so that a packet times out when no more bytes come.
    void checkTimeouts();
    // When the held packet times out (clock milliseconds); none while nothing is held.
    std::optional<std::int64_t> deadline() const;
    bool holding() const { return holder_ >= 0; }

    // Disabling drops the detector's partial match or held packet; an enabled detector
    // searches from the next byte on. All five are enabled at construction.
    void setEnabled(Detector d, bool enabled);
    bool enabled(Detector d) const { return det(d).enabled; }

    // Discards every received byte not yet delivered: bytes still waiting, partial matches
    // and the packet being gathered. Enabled flags stay.
    void flush();
    // The port closed: the same as flush().
    void reset() { flush(); }

private:
    struct State {
        bool enabled = true;
        std::string partial;  // bytes matching a prefix of the start string (< its length)
        std::string body;     // gathered while holding
        bool overflowed = false;
        std::int64_t startedAt = 0;
    };

    State& det(Detector d) { return dets_[static_cast<std::size_t>(d)]; }
    const State& det(Detector d) const { return dets_[static_cast<std::size_t>(d)]; }

    void step(char byte);
    void search(char byte);
    void gather(char byte);
    [[gnu::noinline]] void completePacket(std::size_t detector);
    void dropPartials();
    void deliver(Detector d, std::string text);

    MonotonicClock clock_;
    PacketHandler handler_;
    std::array<State, detectorCount> dets_{};
    int holder_ = -1;  // index of the detector holding the stream, or -1

    // Bytes accepted and not yet framed. A handler that feeds more bytes appends here and
    // the framing loop on the stack goes on with them, so nothing overtakes an earlier byte.
    std::string input_;
    std::size_t inputPos_ = 0;
    int depth_ = 0;
};

}  // namespace vrx
