// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The meter link as one object: the framer cuts the received bytes into packets, which go
// to the link protocol (interrogation, configuration, data, error) or to the setup transfer
// (setup replies). It acts on the world only through the port, the two timers and the clock
// it is given; the adapter forwards bytes and timer ticks to it, and re-arms a timer of its
// own from deadline() so that a packet held past its capture time is dropped even when no
// more bytes come.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/MeterState.h"
#include "link/Framer.h"
#include "link/LinkInterfaces.h"
#include "link/LinkProtocol.h"
#include "link/SetupTransfer.h"

namespace vrx {

class MeterLink {
public:
    using PacketObserver = std::function<void(Detector, const std::string& text)>;

    // pollTimer: dataPollTimer; setupTimer: the setup transfer's 5 s. The meter's "ERRsetup"
    // aborts the setup transfer.
    MeterLink(MeterState& state, MeterPort& port, LinkTimer& pollTimer, LinkTimer& setupTimer, MonotonicClock clock);

    // Bytes as they arrive from the port.
    void accept(std::string_view bytes) { framer_.accept(bytes); }
    // Drops a packet held past its capture time-out.
    void checkTimeouts() { framer_.checkTimeouts(); }
    // When the held packet times out (clock milliseconds); none while nothing is held.
    std::optional<std::int64_t> deadline() const { return framer_.deadline(); }

    // The two timers' ticks.
    void dataPollTimerTimer() { protocol_.dataPollTimerTimer(); }
    void setupTimerTimer() { transfer_.setupTimerTimer(); }

    // The port vanished under the link (it has been closed): the link is lost at once, and a
    // setup transfer waiting for its reply ends unanswered.
    void portLost();

    // Sees every packet before it is handled.
    void setPacketObserver(PacketObserver observer) { observer_ = std::move(observer); }

    Framer& framer() { return framer_; }
    const Framer& framer() const { return framer_; }
    LinkProtocol& protocol() { return protocol_; }
    const LinkProtocol& protocol() const { return protocol_; }
    SetupTransfer& transfer() { return transfer_; }
    const SetupTransfer& transfer() const { return transfer_; }

private:
    void route(Detector d, const std::string& text);

    Framer framer_;
    LinkProtocol protocol_;
    SetupTransfer transfer_;
    PacketObserver observer_;
};

}  // namespace vrx
