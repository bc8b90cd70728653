#pragma once
// Where a framed packet goes: the measurement packets (interrogation, configuration, data,
// error) to the link protocol, setup replies to the setup transfer. The meter-link form
// routes its framer through this, and so do the fuzzer and the benchmark that stand in
// for it.

#include <string>

#include "link/Framer.h"
#include "link/LinkProtocol.h"
#include "link/SetupTransfer.h"

namespace vrx {

void routePacket(LinkProtocol& protocol, SetupTransfer& transfer, Detector d, const std::string& text);

}  // namespace vrx
