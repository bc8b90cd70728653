#include "base/MeterSample.h"

#include <algorithm>
#include <ctime>

namespace vrx {

SampleTime sampleTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    SampleTime t;
    t.utcMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    LocalDateTime& l = t.local;
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.dayOfWeek = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    l.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    if (tm.tm_zone) l.timeZone = tm.tm_zone;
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
    if (publishing_ > 0) *it = nullptr;
    else subscribers_.erase(it);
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
    return subscribers_.size() - static_cast<std::size_t>(std::count(subscribers_.begin(), subscribers_.end(), nullptr));
}

}  // namespace vrx
