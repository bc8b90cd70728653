// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One meter, whole: its shared state, its link, its display cycle with the samples, the tick
// that makes one sample every 500 ms, placed just after the data replies, and the loan of the
// link to the setup editor. It acts on the world only through the port, the three timers and
// the clock it is given, so the whole way from a received byte to a sample runs on a fake
// clock in tests. The Qt adapter (MeterChannel) forwards bytes and timer ticks to it.
//
// Every window or program that shows, logs or publishes a meter is handed its channel and
// subscribes to samples(); none of them owns the meter.

#include "base/MeterSample.h"
#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "display/DisplayCycle.h"
#include "display/TickPhase.h"
#include "link/LinkInterfaces.h"
#include "link/MeterLink.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vrx {

class ChannelCore {
public:
    // pollTimer: dataPollTimer; setupTimer: the setup transfer's 5 s; tickTimer: the display
    // tick, set to 500 ms here and started by startTicks().
    ChannelCore(MeterPort& port, LinkTimer& pollTimer, LinkTimer& setupTimer, LinkTimer& tickTimer,
                MonotonicClock clock, const RegionalSettings& regional);
    ChannelCore(const ChannelCore&) = delete;
    ChannelCore& operator=(const ChannelCore&) = delete;

    MeterState& state() { return state_; }
    const MeterState& state() const { return state_; }
    MeterLink& link() { return link_; }
    const MeterLink& link() const { return link_; }
    DisplayCycle& cycle() { return cycle_; }
    const DisplayCycle& cycle() const { return cycle_; }
    // Every tick's sample, in every state.
    SampleStream& samples() { return cycle_.samples; }
    // The PC's number, date and time formats, for the readouts (and for whoever logs them).
    RegionalSettings& regional() { return regional_; }
    const RegionalSettings& regional() const { return regional_; }
    const LinkReadings& readings() const { return link_.protocol().readings(); }

    // Bytes as they arrive from the port. A data reply among them moves the next tick to
    // just after it (TickPhase).
    void accept(std::string_view bytes);
    // Drops a packet held past its capture time-out; deadline() says when that is due.
    void checkTimeouts() { link_.checkTimeouts(); }
    std::optional<std::int64_t> deadline() const { return link_.deadline(); }

    // The timers' ticks.
    void dataPollTimerTimer() { link_.dataPollTimerTimer(); }
    void setupTimerTimer() { link_.setupTimerTimer(); }
    // The display tick: the cycle brings its model up to date from the link's readings and
    // hands its sample to the subscribers, then onTicked runs.
    void displayTimerTimer();

    // The ticks begin a full period from now, as at creation; stopTicks() ends them.
    void startTicks();
    void stopTicks();
    bool ticking() const { return tickTimer_.isActive(); }

    // Forget the meter and look for it again ("I" if the port is open).
    void resetLink() { link_.protocol().resetLink(); }
    void sendInterrogation() { link_.protocol().sendInterrogation(); }
    // The port vanished under the link (it has been closed).
    void portLost() { link_.portLost(); }
    // pktInterrogate, pktConfig and pktData together; pktError and pktSetup keep theirs.
    void setMeasurementDetectorsEnabled(bool enabled);
    // Discards the received bytes not yet delivered as packets.
    void flushInput();

    // The setup editor borrows the link: no tick and no data request while it has it, only
    // the setup and error replies are framed, and nothing received before is left over.
    void lendToEditor();
    // The hand-back when the editor closes, in this order: the measurement detectors on
    // again, the input emptied, showOwner() (the window that lent the link shows itself),
    // commState := commNoMeter, the tick started afresh, the link reset (it interrogates),
    // the poll timer at 500 ms started.
    void giveBack(const std::function<void()>& showOwner = {});
    bool lent() const { return lent_; }

    // After each tick, once the sample has gone to every subscriber (a window draws its
    // panel here).
    std::function<void()> onTicked;
    // After the bytes that held a data reply have been handled.
    std::function<void()> onDataReply;

private:
    void dataReplyArrived();

    MeterPort& port_;
    LinkTimer& pollTimer_;
    LinkTimer& tickTimer_;
    MonotonicClock clock_;
    RegionalSettings regional_;
    MeterState state_;
    MeterLink link_;
    DisplayCycle cycle_;
    TickPhase phase_;
    bool dataReplySeen_ = false;  // in the bytes being handled
    bool lent_ = false;
};

}  // namespace vrx
