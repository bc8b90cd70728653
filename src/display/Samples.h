// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Making a sample: the one place where the derived values of a tick are worked out, with the
// conversions the readouts use. See base/MeterSample.h for what each value means and for the
// rule that ties the sample's values to the panel's.

#include "base/MeterSample.h"
#include "base/MeterState.h"

namespace vrx {

// The sample of one tick: `when` and the readings as given, a copy of `cfg`, and in the data
// state the derived values and over-range flags.
MeterSample makeSample(const SampleTime& when, const MeterState& cfg, const LinkReadings& readings);

}  // namespace vrx
