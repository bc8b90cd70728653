// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/MeterSample.h"

#include <algorithm>
#include <ctime>

namespace vrx {

namespace {

// The local calendar time of a UTC second. Every display tick stamps its sample, and
// localtime_r takes a lock and walks the zone's rules each time: the calendar time of the
// current minute is kept, and a second within that minute moves only its seconds on. Zone
// changes fall on whole minutes; where a zone's offset itself has seconds (old local mean
// times), a second that would run past 59 is worked out afresh.
std::tm localCalendar(std::time_t second) {
    thread_local std::time_t minuteStart = -1;
    thread_local std::tm minuteTm{};
    const std::time_t start = second - ((second % 60) + 60) % 60;
    if (start != minuteStart) {
        localtime_r(&start, &minuteTm);
        minuteStart = start;
    }
    std::tm tm = minuteTm;
    tm.tm_sec += static_cast<int>(second - start);
    if (tm.tm_sec > 59) localtime_r(&second, &tm);
    return tm;
}

}  // namespace

LocalDateTime localDateTimeAt(std::int64_t utcMs) {
    const std::int64_t ms = ((utcMs % 1000) + 1000) % 1000;
    const std::tm tm = localCalendar(static_cast<std::time_t>((utcMs - ms) / 1000));
    LocalDateTime l;
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.dayOfWeek = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    l.millisecond = static_cast<int>(ms);
    if (tm.tm_zone) l.timeZone = tm.tm_zone;
    return l;
}

SampleTime sampleTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SampleTime t;
    t.utcMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    t.local = localDateTimeAt(t.utcMs);
    return t;
}

void SampleStream::subscribe(SampleSubscriber& subscriber) {
    if (std::find(subscribers_.begin(), subscribers_.end(), &subscriber) != subscribers_.end()) return;
    subscribers_.push_back(&subscriber);
}

void SampleStream::unsubscribe(SampleSubscriber& subscriber) {
    const auto it = std::find(subscribers_.begin(), subscribers_.end(), &subscriber);
    if (it == subscribers_.end()) return;
    // A publish in progress walks the list by index: leave the slot empty until it is done.
    if (publishing_ > 0)
        *it = nullptr;
    else
        subscribers_.erase(it);
}

void SampleStream::publish(const MeterSample& sample) {
    struct Depth {
        SampleStream& s;
        explicit Depth(SampleStream& stream) : s(stream) { ++s.publishing_; }
        // Also when a subscriber throws: the error box lets the program go on, and so must
        // the stream.
        ~Depth() {
            if (--s.publishing_ == 0) std::erase(s.subscribers_, nullptr);
        }
    } depth(*this);
    // Those who join during this publish wait for the next sample.
    const std::size_t count = subscribers_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (SampleSubscriber* s = subscribers_[i]) s->onSample(sample);
}

std::size_t SampleStream::subscriberCount() const {
    return subscribers_.size() -
           static_cast<std::size_t>(std::count(subscribers_.begin(), subscribers_.end(), nullptr));
}

}  // namespace vrx
