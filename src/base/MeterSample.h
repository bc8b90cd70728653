// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sample of the meter per display tick: when it was taken, the link state, the readings
// as the meter sent them, the configuration in force and the values derived from them. The
// display cycle makes one sample per tick (display/Samples.h derives the values, once) and
// hands it to its subscribers through a SampleStream; a subscriber reads what it needs from
// the sample and never works a value out again or reads shared state.
//
// The derived values follow the data log's rule: each reading is first limited to its
// over-range limit (1.2 x full scale), then multiplied by the offset gain. The panel applies
// the gain to the reading as received, but blanks a power readout whose reading is over range
// and a match figure when either reading is, so wherever the panel shows a value the sample's
// value is the same number. A positive offset can lift a derived power above the limit.
//
// The derived values mean something only in the data state (commState == commData). In every
// other state they are NaN and the over-range flags false; the raw facts are filled always.

#include "base/LocalDateTime.h"
#include "base/MeterState.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace vrx {

// One reading of the wall clock, in both forms a sample carries.
struct SampleTime {
    std::int64_t utcMs = 0;  // milliseconds since 1970-01-01 00:00 UTC
    LocalDateTime local;     // the same instant on the local calendar
};

// The system clock now, read once for both forms.
SampleTime sampleTimeNow();
// The local calendar time of an instant, as the C library's localtime_r gives it.
LocalDateTime localDateTimeAt(std::int64_t utcMs);

struct MeterSample {
    static constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

    // When.
    std::int64_t utcMs = 0;
    LocalDateTime local;

    // Link state.
    std::uint8_t commState = commNoMeter;
    bool linked = false;

    // The last data reply as received. Without reflected measurement the second value is the
    // meter's range number, not a power.
    double fwdReading = 0.0;  // W
    double rflReading = 0.0;  // W

    // The configuration in force at this tick.
    MeterState config;

    // Derived (data state only). Powers in W after the limit and the offset gain; dBm of a
    // power under its floor is the floor's; NaN where a value does not exist. The reflected
    // power, its dBm and the four match figures need reflected measurement (else NaN).
    double fwdPower = noValue;
    double fwdDbm = noValue;
    double rflPower = noValue;
    double rflDbm = noValue;
    double matchEff = noValue;  // %
    double rho = noValue;
    double vswr = noValue;
    double returnLoss = noValue;  // dB, 20 log10 rho

    // Over range, on the readings as received; a reading that is not a number counts as over.
    bool fwdOverRange = false;       // forward above 1.2 x full scale: its readout blanks
    bool rflOverRange = false;       // reflected above 1.2 x its full scale (reflected meters)
    bool fwdAboveFullScale = false;  // forward above full scale: "Overrange" lights
};

class SampleSubscriber {
public:
    virtual void onSample(const MeterSample& sample) = 0;

protected:
    ~SampleSubscriber() = default;
};

// Hands each sample to every subscriber, in the order they subscribed. Subscribers are not
// owned. A subscriber may subscribe or unsubscribe anyone, itself included, from inside
// onSample, and a publish may start inside another (a message box's event loop runs display
// ticks): one that leaves gets nothing more, not even the rest of the current sample; one
// that joins gets the next sample.
class SampleStream {
public:
    SampleStream() = default;
    SampleStream(const SampleStream&) = delete;
    SampleStream& operator=(const SampleStream&) = delete;

    // Subscribing twice changes nothing.
    void subscribe(SampleSubscriber& subscriber);
    void unsubscribe(SampleSubscriber& subscriber);
    void publish(const MeterSample& sample);

    std::size_t subscriberCount() const;

private:
    // Empty slots are left by unsubscribe during a publish and swept when the last one ends.
    std::vector<SampleSubscriber*> subscribers_;
    int publishing_ = 0;
};

}  // namespace vrx
