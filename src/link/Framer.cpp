// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Framer.h"

#include <utility>

namespace vrx {

namespace {

struct DetectorSpec {
    std::string_view start;
    std::string_view end;
    bool eitherCase;   // compare with a-z turned into capitals
    bool wholePacket;  // hand over start string and end string too
    std::int64_t timeoutMs;
};

constexpr std::array<DetectorSpec, detectorCount> specs{{
    {"4689", "\r\n", false, true, lineCaptureTimeoutMs},
    {"C", "\r\n", false, false, lineCaptureTimeoutMs},
    {"D", "\r\n", true, false, lineCaptureTimeoutMs},
    {"ERR", "\r\n", true, false, lineCaptureTimeoutMs},
    {"S", "\r", true, false, setupCaptureTimeoutMs},
}};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isPrefixOfStart(const DetectorSpec& spec, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = spec.eitherCase ? upper(bytes[i]) : bytes[i];
        if (c != spec.start[i]) return false;
    }
    return true;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

Framer::Framer(MonotonicClock clock) : clock_(std::move(clock)) {}

void Framer::accept(std::string_view bytes) {
    checkTimeouts();
    input_.append(bytes);
    // The guard keeps the queue consistent when a handler throws: the bytes after the
    // packet whose handler failed are dropped with the error.
    struct Depth {
        Framer& f;
        explicit Depth(Framer& framer) : f(framer) { ++f.depth_; }
        ~Depth() {
            if (--f.depth_ == 0) {
                f.input_.clear();
                f.inputPos_ = 0;
            }
        }
    } guard(*this);
    while (inputPos_ < input_.size()) step(input_[inputPos_++]);
}

void Framer::step(char byte) {
    if (holder_ >= 0)
        gather(byte);
    else
        search(byte);
}

void Framer::search(char byte) {
    for (std::size_t i = 0; i < detectorCount; ++i) {
        State& s = dets_[i];
        if (!s.enabled) continue;
        const DetectorSpec& spec = specs[i];
        // A broken partial match resumes one byte after its first byte.
        s.partial.push_back(byte);
        while (!s.partial.empty() && !isPrefixOfStart(spec, s.partial)) s.partial.erase(0, 1);
        if (s.partial.size() == spec.start.size()) {
            dropPartials();
            holder_ = static_cast<int>(i);
            s.body.clear();
            s.overflowed = false;
            s.startedAt = clock_();
            return;
        }
    }
}

void Framer::gather(char byte) {
    const auto i = static_cast<std::size_t>(holder_);
    State& s = dets_[i];
    const DetectorSpec& spec = specs[i];
    s.body.push_back(byte);
    if (endsWith(s.body, spec.end)) {
        completePacket(i);
        return;
    }
    // Past the limit only the last bytes are kept, enough to see the end string arrive.
    if (!s.overflowed && s.body.size() >= maxPacketBody + spec.end.size()) s.overflowed = true;
    if (s.overflowed && s.body.size() >= spec.end.size()) s.body.erase(0, s.body.size() - (spec.end.size() - 1));
}

// Apart from gather, which runs for every byte: the strings made here would give that path a
// stack guard to set and check each time (a hardened build's -fstack-protector-strong).
void Framer::completePacket(std::size_t i) {
    State& s = dets_[i];
    const DetectorSpec& spec = specs[i];
    const bool overflowed = s.overflowed;
    std::string body = std::move(s.body);
    s.body.clear();
    s.overflowed = false;
    holder_ = -1;
    if (overflowed) return;  // too long to be a reply: dropped whole, no event
    body.resize(body.size() - spec.end.size());
    if (spec.wholePacket) {
        std::string text;
        text.reserve(spec.start.size() + body.size() + spec.end.size());
        text.append(spec.start).append(body).append(spec.end);
        deliver(static_cast<Detector>(i), std::move(text));
    } else {
        deliver(static_cast<Detector>(i), std::move(body));
    }
}

void Framer::deliver(Detector d, std::string text) {
    // Every detector is already searching again on the bytes after the end string, so the
    // handler sees a consistent framer whatever it calls.
    if (handler_) handler_(d, text);
}

void Framer::dropPartials() {
    for (State& s : dets_) s.partial.clear();
}

void Framer::checkTimeouts() {
    if (holder_ < 0) return;
    const auto i = static_cast<std::size_t>(holder_);
    State& s = dets_[i];
    if (clock_() - s.startedAt < specs[i].timeoutMs) return;
    // Give up: the gathered bytes and everything else received so far are discarded. The
    // detector is re-armed at once (left enabled, searching on new bytes) rather than
    // disabled until the next open, so a meter that stalls once mid-line is not deaf to
    // that kind of reply for the rest of the session.
    s.body.clear();
    s.overflowed = false;
    holder_ = -1;
    dropPartials();
    inputPos_ = input_.size();
}

std::optional<std::int64_t> Framer::deadline() const {
    if (holder_ < 0) return std::nullopt;
    const auto i = static_cast<std::size_t>(holder_);
    return dets_[i].startedAt + specs[i].timeoutMs;
}

void Framer::setEnabled(Detector d, bool on) {
    State& s = det(d);
    if (on) {
        if (!s.enabled) {
            s.enabled = true;
            s.partial.clear();
        }
        return;
    }
    if (holder_ == static_cast<int>(d)) holder_ = -1;
    s.enabled = false;
    s.partial.clear();
    s.body.clear();
    s.overflowed = false;
}

void Framer::flush() {
    inputPos_ = input_.size();
    holder_ = -1;
    for (State& s : dets_) {
        s.partial.clear();
        s.body.clear();
        s.overflowed = false;
    }
}

}  // namespace vrx
