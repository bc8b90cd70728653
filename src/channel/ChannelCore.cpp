// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel/ChannelCore.h"

#include <algorithm>
#include <utility>

namespace vrx {

namespace {
// Received bytes go through the link, and a timer tick turns the resulting readings into a sample.
// While accept() runs the link, the packet observer only raises a flag, so one read moves the tick
// at most once, however many data replies it holds. Lending the link stops the tick and poll
// timers, and the hand-back starts both again.
constexpr Detector measurementDetectors[] = {Detector::pktInterrogate, Detector::pktConfig, Detector::pktData};
}  // namespace

ChannelCore::ChannelCore(MeterPort& port, LinkTimer& pollTimer, LinkTimer& setupTimer, LinkTimer& tickTimer,
                         MonotonicClock clock, const RegionalSettings& regional)
    : port_(port),
      pollTimer_(pollTimer),
      tickTimer_(tickTimer),
      clock_(std::move(clock)),
      regional_(regional),
      link_(state_, port, pollTimer, setupTimer, clock_),
      cycle_(state_, regional_) {
    // Seen before the reply is handled; the tick moves once all the bytes read are.
    link_.setPacketObserver([this](Detector d, const std::string&) {
        if (d == Detector::pktData) dataReplySeen_ = true;
    });
    // While no meter is linked every tick asks for the meter again.
    cycle_.sendInterrogation = [this] { link_.protocol().sendInterrogation(); };
    tickTimer_.stop();
    tickTimer_.setInterval(static_cast<int>(TickPhase::periodMs));
    link_.protocol().resetLink();
}

void ChannelCore::accept(std::string_view bytes) {
    // Lowers the flag even when a handler throws out of link_.accept(), or the next read would
    // count as holding a data reply.
    struct Clear {
        bool& seen;
        ~Clear() { seen = false; }
    } clear{dataReplySeen_};
    link_.accept(bytes);
    if (!dataReplySeen_) return;
    dataReplySeen_ = false;
    dataReplyArrived();
    if (onDataReply) onDataReply();
}

void ChannelCore::displayTimerTimer() {
    const std::int64_t now = clock_();
    // From here to the next tick due: a period, or a little more after a reply's tick.
    const int interval = static_cast<int>(phase_.ticked(now) - now);
    // dataReplyArrived() may have left a one-off interval such as 120 ms, at which the timer would
    // otherwise go on repeating.
    if (tickTimer_.interval() != interval) tickTimer_.setInterval(interval);
    cycle_.displayTimerTimer(link_.protocol().readings());
    if (onTicked) onTicked();
}

void ChannelCore::startTicks() {
    tickTimer_.stop();
    tickTimer_.setInterval(static_cast<int>(TickPhase::periodMs));
    tickTimer_.start();
    // The phase restarts with the timer, so nextTick() matches the tick the timer will really
    // give.
    phase_.restarted(clock_());
}

void ChannelCore::stopTicks() { tickTimer_.stop(); }

void ChannelCore::dataReplyArrived() {
    if (!tickTimer_.isActive()) return;  // the setup editor has the link
    const std::int64_t now = clock_();
    const std::int64_t due = phase_.nextTick();
    const std::int64_t next = phase_.replyArrived(now);
    if (next == due) return;
    tickTimer_.stop();
    // With now at 10000 and next at 10120 the timer waits 120 ms; a tick already overdue gives 0,
    // not a negative interval.
    tickTimer_.setInterval(static_cast<int>(std::max<std::int64_t>(next - now, 0)));
    tickTimer_.start();
}

void ChannelCore::setMeasurementDetectorsEnabled(bool enabled) {
    for (Detector d : measurementDetectors) link_.framer().setEnabled(d, enabled);
}

void ChannelCore::flushInput() {
    port_.flushInBuffer();
    link_.framer().flush();
}

void ChannelCore::lendToEditor() {
    // The setup timer is left alone, since the editor's transfers need its time-out.
    lent_ = true;
    tickTimer_.stop();
    pollTimer_.stop();
    setMeasurementDetectorsEnabled(false);
    flushInput();
}

void ChannelCore::giveBack(const std::function<void()>& showOwner) {
    // Cleared first, so showOwner() already finds lent() false.
    lent_ = false;
    setMeasurementDetectorsEnabled(true);
    flushInput();
    if (showOwner) showOwner();
    state_.commState = commNoMeter;
    startTicks();
    link_.protocol().resetLink();
    pollTimer_.setInterval(dataPollIntervalMs);
    pollTimer_.start();
}

}  // namespace vrx
