// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/MonitorSession.h"

namespace vrx {

void MonitorSession::onSample(const MeterSample& sample) {
    live.add(storeSampleFrom(sample));
    if (onSampleAdded) onSampleAdded();
}

}  // namespace vrx
