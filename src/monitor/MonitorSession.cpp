#include "monitor/MonitorSession.h"

namespace vrx {

void MonitorSession::onSample(const MeterSample&) {
    if (onSampleAdded) onSampleAdded();
}

}  // namespace vrx
