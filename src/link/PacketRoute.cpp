/*
 * Hands one framed packet to the handler its detector selects, within the caller's own call; a
 * detector value with no case here is dropped silently.
 */
#include "link/PacketRoute.h"

namespace vrx {

void routePacket(LinkProtocol& protocol, SetupTransfer& transfer, Detector d, const std::string& text) {
    switch (d) {
        case Detector::pktInterrogate: protocol.pktInterrogatePacket(text); break;
        case Detector::pktConfig: protocol.pktConfigPacket(text); break;
        case Detector::pktData: protocol.pktDataStringPacket(text); break;
        case Detector::pktError: protocol.pktErrorPacket(text); break;
        case Detector::pktSetup: transfer.pktSetupStringPacket(text); break;
    }
}

}  // namespace vrx
