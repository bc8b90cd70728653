// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/MonitorSession.h"

#include "display/Conversions.h"

namespace vrx {

// Stores each sample and then notifies the window; data-state samples first renew the chart's full
// scales, multiplied by the offset gain, while others keep the previous ones.
void MonitorSession::onSample(const MeterSample& sample) {
    if (sample.commState == commData) {
        const double gain = offsetGain(sample.config.offset);
        live.scale = {sample.config.fwdFullScale * gain, sample.config.rflFullScale * gain};
    }
    live.add(storeSampleFrom(sample));
    if (onSampleAdded) onSampleAdded();
}

}  // namespace vrx
