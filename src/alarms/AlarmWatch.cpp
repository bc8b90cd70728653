// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarms/AlarmWatch.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vrx {

// Turns meter samples into alarm states and events. onSample reads the monotonic clock once and
// sends each alarm to stepValueAlarm or stepTimeAlarm, which trip it themselves and leave the end
// of a trip to clearOrHold. acknowledge and setSettings change states between samples and stamp
// their events with the wall clock. Trips, clears and acknowledgements go out through report,
// after the state has been set; entering or leaving pending is silent. Nothing here locks, so the
// calls have to come one at a time.
std::string_view alarmEventTypeName(AlarmEvent::Type type) {
    switch (type) {
        case AlarmEvent::Type::trip: return "Trip";
        case AlarmEvent::Type::clear: return "Clear";
        case AlarmEvent::Type::acknowledge: return "Acknowledge";
        case AlarmEvent::Type::action: return "Action";
    }
    return "";
}

double alarmValue(AlarmKind kind, const MeterSample& s) {
    if (s.commState != commData) return MeterSample::noValue;
    // A match figure needs forward power the meter resolves: with none the figures say rho 1
    // (a VSWR of 0, a return loss of 0 dB), which is a transmitter switched off, not a fault.
    const bool forwardPresent = s.fwdPower > s.config.fwdFloor && s.fwdPower > 0.0;
    switch (kind) {
        case AlarmKind::vswrAbove:
            if (!forwardPresent || std::isnan(s.rho)) return MeterSample::noValue;
            // Reflected power at or above forward: the panel's VSWR turns 0 or negative there,
            // but the mismatch is total.
            if (s.rho >= 1.0) return std::numeric_limits<double>::infinity();
            return s.vswr;
        case AlarmKind::returnLossBelow:
            if (!forwardPresent || std::isnan(s.returnLoss)) return MeterSample::noValue;
            // The sign is turned so that a smaller number is a worse match: a returnLoss of -14
            // gives 14, which does not trip a limit of 10, while -8 gives 8 and does.
            return -s.returnLoss;
        case AlarmKind::reflectedAbove: return s.rflPower;
        case AlarmKind::forwardAbove:
        // Not subject to the forward power check above: 0 W is a value here, and it trips
        // forwardBelow for a limit above 0.
        case AlarmKind::forwardBelow: return s.fwdPower;
        case AlarmKind::noVrx:
        case AlarmKind::noSensor: break;
    }
    return MeterSample::noValue;
}

AlarmWatch::AlarmWatch(MonotonicClock clock, std::function<SampleTime()> wallClock)
    : clock_(std::move(clock)), wallClock_(std::move(wallClock)) {
    // The array starts as zeros, and 0 could be a real clock reading; without this a time alarm
    // would count from clock zero at its first sample in the state.
    stateSince_.fill(noState);
}

void AlarmWatch::setSettings(const AlarmSettings& settings) {
    // The new settings are in place before the loop, so a clear reported from it carries the new
    // limit. The old ones are kept to see which alarms changed.
    const AlarmSettings previous = std::exchange(settings_, settings);
    for (AlarmKind kind : allAlarmKinds) {
        AlarmStatus& s = at(kind);
        const AlarmLimit& now = settings_[kind];
        // A pending alarm goes back to normal without an event, as its start was not reported
        // either.
        if (!now.enabled) {
            if (isActive(kind)) {
                s.state = AlarmState::normal;
                report(AlarmEvent::Type::clear, kind, wallClock_(), s.value, "alarm switched off");
            }
            s.state = AlarmState::normal;
        } else if (!(now == previous[kind]) && s.state == AlarmState::pending) {
            // The next sample beyond the limit starts a value alarm's delay afresh. A change of
            // any field counts, the latching flag included. A time alarm loses nothing, because
            // its start is kept in stateSince_ and not in the status.
            s.state = AlarmState::normal;
        }
    }
}

void AlarmWatch::onSample(const MeterSample& sample) {
    const std::int64_t now = clock_();
    for (AlarmKind kind : allAlarmKinds) {
        if (isTimeAlarm(kind))
            stepTimeAlarm(kind, sample, now);
        else
            stepValueAlarm(kind, sample, now);
    }
}

void AlarmWatch::stepValueAlarm(AlarmKind kind, const MeterSample& sample, std::int64_t now) {
    AlarmStatus& s = at(kind);
    const AlarmLimit& cfg = settings_[kind];
    const double v = alarmValue(kind, sample);
    // Stored before the test for enabled, so the status follows the measured value of an alarm
    // that is off as well.
    s.value = v;
    if (!cfg.enabled) return;
    if (std::isnan(v)) {
        if (s.state == AlarmState::pending) s.state = AlarmState::normal;
        return;
    }
    const SampleTime when{sample.utcMs, sample.local};
    const bool above = tripsAbove(kind);
    const bool beyond = above ? v > cfg.limit : v < cfg.limit;
    // Between the limit and the clear point neither test holds and the state stays. With vswrAbove
    // at limit 2.0 and hysteresis 0.2, 2.1 is beyond, 1.9 changes nothing and 1.7 clears. With
    // forwardBelow at 10 W and 1 W, 9.9 is beyond and 11 clears. Without hysteresis a value equal
    // to the limit clears, since `beyond` is strict.
    const bool back = above ? v <= cfg.limit - cfg.hysteresis : v >= cfg.limit + cfg.hysteresis;
    // Rounded, not cut, because a product such as 0.29 * 1000 may fall just short of the whole
    // millisecond.
    const auto delayMs = static_cast<std::int64_t>(std::llround(cfg.delaySeconds * 1000.0));
    switch (s.state) {
        case AlarmState::normal:
            if (!beyond) break;
            s.state = AlarmState::pending;
            s.sinceMs = now;
            // Falls through so that a delay of 0 trips on this very sample, as 0 >= 0. With a
            // delay of 2 s and a start at 1000 ms, a sample at 2900 still waits and one at 3000
            // trips.
            [[fallthrough]];
        case AlarmState::pending:
            if (!beyond) {
                s.state = AlarmState::normal;
            } else if (now - s.sinceMs >= delayMs) {
                s.state = AlarmState::tripped;
                // An acknowledgement belongs to one trip. If it were carried over, clearOrHold
                // would let a latching alarm go without holding it.
                s.acknowledged = false;
                report(AlarmEvent::Type::trip, kind, when, v);
            }
            break;
        case AlarmState::tripped:
            if (back) clearOrHold(kind, when, v);
            break;
        case AlarmState::held:
            // Beyond the limit again before anyone acknowledged: a new excursion of an alarm
            // that is still showing.
            if (beyond) {
                s.state = AlarmState::tripped;
                s.acknowledged = false;
                report(AlarmEvent::Type::trip, kind, when, v, "again while held");
            }
            break;
    }
}

void AlarmWatch::stepTimeAlarm(AlarmKind kind, const MeterSample& sample, std::int64_t now) {
    AlarmStatus& s = at(kind);
    const AlarmLimit& cfg = settings_[kind];
    // Any kind other than noVrx is taken as noSensor here, so a further time alarm needs its own
    // link state added.
    const bool inState = sample.commState == (kind == AlarmKind::noVrx ? commNoMeter : commNoSensor);
    // When the state began is kept whether or not the alarm is on, so that switching it on
    // counts the time already spent in the state.
    std::int64_t& since = stateSince_[static_cast<std::size_t>(alarmIndex(kind))];
    if (!inState)
        since = noState;
    else if (since == noState)
        since = now;
    // Outside the state the last duration is left standing for the clear event below. A start at
    // 10000 ms and a sample at 15500 give 5.5 s.
    if (inState) s.value = static_cast<double>(now - since) / 1000.0;
    if (!cfg.enabled) return;
    const SampleTime when{sample.utcMs, sample.local};
    const bool longEnough = inState && s.value >= cfg.limit;
    switch (s.state) {
        case AlarmState::normal:
        case AlarmState::pending:
            if (longEnough) {
                s.state = AlarmState::tripped;
                s.acknowledged = false;
                report(AlarmEvent::Type::trip, kind, when, s.value);
            } else {
                // For a time alarm pending means that the state is running but has not reached the
                // limit.
                s.state = inState ? AlarmState::pending : AlarmState::normal;
                s.sinceMs = since;
            }
            break;
        case AlarmState::tripped:
            if (!inState) clearOrHold(kind, when, s.value);
            break;
        case AlarmState::held:
            // An alarm gets held when its link state ends, which also reset the start, so a new
            // trip needs the full limit again.
            if (longEnough) {
                s.state = AlarmState::tripped;
                s.acknowledged = false;
                report(AlarmEvent::Type::trip, kind, when, s.value, "again while held");
            }
            break;
    }
    // Has to follow the switch: clearOrHold still reports how long the state had lasted.
    if (!inState) s.value = MeterSample::noValue;
}

void AlarmWatch::clearOrHold(AlarmKind kind, const SampleTime& when, double value) {
    AlarmStatus& s = at(kind);
    // A latching alarm that is back before anyone acknowledged is held; one acknowledged while
    // tripped goes straight to normal.
    if (settings_[kind].latching && !s.acknowledged) {
        s.state = AlarmState::held;
        report(AlarmEvent::Type::clear, kind, when, value, "held until acknowledged");
    } else {
        s.state = AlarmState::normal;
        report(AlarmEvent::Type::clear, kind, when, value);
    }
}

bool AlarmWatch::acknowledge() {
    bool any = false;
    SampleTime when;
    for (AlarmKind kind : allAlarmKinds) {
        AlarmStatus& s = at(kind);
        if (s.state == AlarmState::tripped && !s.acknowledged) {
            // Read at the first alarm found and reused, so the events of one acknowledgement share
            // one time.
            if (!any) when = wallClock_();
            any = true;
            // Marks the trip and leaves the state alone; a second call passes over this alarm.
            s.acknowledged = true;
            report(AlarmEvent::Type::acknowledge, kind, when, s.value);
        } else if (s.state == AlarmState::held) {
            if (!any) when = wallClock_();
            any = true;
            s.state = AlarmState::normal;
            report(AlarmEvent::Type::acknowledge, kind, when, s.value, "cleared");
        }
    }
    return any;
}

bool AlarmWatch::isActive(AlarmKind kind) const {
    const AlarmState st = status(kind).state;
    return st == AlarmState::tripped || st == AlarmState::held;
}

std::vector<AlarmKind> AlarmWatch::activeAlarms() const {
    std::vector<AlarmKind> out;
    for (AlarmKind kind : allAlarmKinds)
        if (isActive(kind)) out.push_back(kind);
    return out;
}

bool AlarmWatch::anyUnacknowledged() const {
    for (AlarmKind kind : allAlarmKinds) {
        const AlarmStatus& s = status(kind);
        // A held alarm counts whatever its flag says, since acknowledging it would have made it
        // normal.
        if (s.state == AlarmState::held || (s.state == AlarmState::tripped && !s.acknowledged)) return true;
    }
    return false;
}

void AlarmWatch::report(AlarmEvent::Type type, AlarmKind kind, const SampleTime& when, double value,
                        std::string detail) {
    if (!onEvent) return;
    AlarmEvent e;
    e.type = type;
    e.alarm = kind;
    e.when = when;
    e.value = value;
    e.limit = settings_[kind].limit;
    e.detail = std::move(detail);
    // Runs inside the caller's loop over the alarms: the one reported has its new state, while the
    // kinds after it are still to be stepped.
    onEvent(e);
}

AlarmMarks alarmMarks(const AlarmWatch& watch, bool fwdShowsMatch, bool rflShowsMatch) {
    AlarmMarks m;
    m.fwdReadout = watch.isActive(AlarmKind::forwardAbove) || watch.isActive(AlarmKind::forwardBelow);
    m.rflReadout = watch.isActive(AlarmKind::reflectedAbove);
    if (watch.isActive(AlarmKind::vswrAbove) || watch.isActive(AlarmKind::returnLossBelow)) {
        m.fwdReadout = m.fwdReadout || fwdShowsMatch;
        // Adds to the marks a power alarm has set and takes none away. If the forward readout
        // alone shows a match figure, it alone is marked here; if both do, both are.
        m.rflReadout = m.rflReadout || rflShowsMatch || !fwdShowsMatch;
    }
    m.noVrx = watch.isActive(AlarmKind::noVrx);
    m.noSensor = watch.isActive(AlarmKind::noSensor);
    return m;
}

}  // namespace vrx
