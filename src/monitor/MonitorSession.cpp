#include "monitor/MonitorSession.h"

namespace vrx {

void MonitorSession::onSample(const MeterSample& sample) {
    live.add(storeSampleFrom(sample));
    if (onSampleAdded) onSampleAdded();
}

}  // namespace vrx
