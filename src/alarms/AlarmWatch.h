// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The alarms' states, fed with the display tick's samples. Each alarm goes
//
//     normal -> pending (beyond its limit, the delay running) -> tripped
//     tripped -> normal once back past the limit by the hysteresis, or, when latching and not
//                yet acknowledged, -> held, which stays until acknowledged
//
// A tripped alarm is never cleared while its value is still beyond the clear point. A sample
// without the alarm's value (no meter, no sensor, no reflected measurement, no forward power
// for a match figure) neither trips nor clears a value alarm; it ends a pending delay, which
// then starts again with the next value beyond the limit: the condition must be seen to hold
// for the whole delay. The time alarms count from the first sample of their link state.
//
// Time comes from two clocks: a monotonic one for delays and durations (immune to the wall
// clock being set), and the sample's own local time, or the wall clock for an acknowledgement,
// for the events.

#include "alarms/AlarmRules.h"
#include "base/MeterSample.h"
#include "link/LinkInterfaces.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vrx {

enum class AlarmState : std::uint8_t { normal, pending, tripped, held };

struct AlarmEvent {
    enum class Type : std::uint8_t { trip, clear, acknowledge, action };
    Type type = Type::trip;
    AlarmKind alarm = AlarmKind::vswrAbove;
    SampleTime when;
    double value = MeterSample::noValue;  // in alarmUnit(alarm); NaN when there is none
    double limit = MeterSample::noValue;
    std::string detail;  // what an action did; why an alarm cleared without its value
};

std::string_view alarmEventTypeName(AlarmEvent::Type type);

struct AlarmStatus {
    AlarmState state = AlarmState::normal;
    bool acknowledged = false;            // meaningful while tripped
    double value = MeterSample::noValue;  // the last value seen (NaN in a gap)
    std::int64_t sinceMs = 0;             // monotonic: start of the delay, or of the time alarm's state
};

// The value a sample gives an alarm, in the alarm's unit; NaN when it gives none. Time alarms
// have no value of their own in a sample (their value is the time their state has lasted).
double alarmValue(AlarmKind kind, const MeterSample& sample);

class AlarmWatch : public SampleSubscriber {
public:
    explicit AlarmWatch(MonotonicClock clock, std::function<SampleTime()> wallClock = sampleTimeNow);

    // New settings. An alarm switched off while tripped or held clears (with an event); one
    // whose limit changed starts its delay again; a tripped one stays until the new clear
    // point is passed.
    void setSettings(const AlarmSettings& settings);
    const AlarmSettings& settings() const { return settings_; }

    void onSample(const MeterSample& sample) override;

    // Acknowledges every tripped or held alarm: a held one clears, a tripped one stays until
    // its value is back (latching or not, it then clears without being held). True when
    // there was something to acknowledge.
    bool acknowledge();

    const AlarmStatus& status(AlarmKind kind) const { return status_[static_cast<std::size_t>(alarmIndex(kind))]; }
    // Tripped or held.
    bool isActive(AlarmKind kind) const;
    std::vector<AlarmKind> activeAlarms() const;
    bool anyUnacknowledged() const;

    // Every event, as it happens. The states are up to date when it is called.
    std::function<void(const AlarmEvent&)> onEvent;

private:
    AlarmStatus& at(AlarmKind kind) { return status_[static_cast<std::size_t>(alarmIndex(kind))]; }
    void report(AlarmEvent::Type type, AlarmKind kind, const SampleTime& when, double value, std::string detail = {});
    void stepValueAlarm(AlarmKind kind, const MeterSample& sample, std::int64_t now);
    void stepTimeAlarm(AlarmKind kind, const MeterSample& sample, std::int64_t now);
    void clearOrHold(AlarmKind kind, const SampleTime& when, double value);

    static constexpr std::int64_t noState = std::numeric_limits<std::int64_t>::min();

    MonotonicClock clock_;
    std::function<SampleTime()> wallClock_;
    AlarmSettings settings_;
    std::array<AlarmStatus, alarmKindCount> status_{};
    // When each time alarm's link state began (monotonic), noState while not in it.
    std::array<std::int64_t, alarmKindCount> stateSince_{};
};

// The parts of the main window's panel that show an alarm (drawn in the alarm colour): the
// readout of a power in alarm, the readouts showing a match figure for a VSWR or return loss
// alarm (the reflected readout when neither does), and the state words of the time alarms.
struct AlarmMarks {
    bool fwdReadout = false;
    bool rflReadout = false;
    bool noVrx = false;
    bool noSensor = false;
    bool operator==(const AlarmMarks&) const = default;
};
AlarmMarks alarmMarks(const AlarmWatch& watch, bool fwdShowsMatch, bool rflShowsMatch);

}  // namespace vrx
