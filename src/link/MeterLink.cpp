// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/MeterLink.h"

#include <utility>

namespace vrx {

MeterLink::MeterLink(MeterState& state, MeterPort& port, LinkTimer& pollTimer, LinkTimer& setupTimer,
                     MonotonicClock clock)
    : framer_(std::move(clock)), protocol_(state, port, pollTimer), transfer_(port, setupTimer) {
    // Both handlers capture this, so they hold only while the object stays at its address. The
    // framer calls route() for a packet it has cut.
    framer_.setPacketHandler([this](Detector d, const std::string& text) { route(d, text); });
    protocol_.setSetupErrorHandler([this] { transfer_.abortTransfer(); });
}

void MeterLink::route(Detector d, const std::string& text) {
    // The observer runs first, so what it reads from protocol() or transfer() is still the state
    // before this packet.
    if (observer_) observer_(d, text);
    switch (d) {
        case Detector::pktInterrogate: protocol_.pktInterrogatePacket(text); break;
        case Detector::pktConfig: protocol_.pktConfigPacket(text); break;
        case Detector::pktData: protocol_.pktDataStringPacket(text); break;
        case Detector::pktError: protocol_.pktErrorPacket(text); break;
        case Detector::pktSetup: transfer_.pktSetupStringPacket(text); break;
    }
}

void MeterLink::portLost() {
    protocol_.portLost();
    // The transfer is aborted only while it waits for a reply; a loss at another time leaves its
    // abort flag alone.
    if (transfer_.waiting()) transfer_.abortTransfer();
}

}  // namespace vrx
