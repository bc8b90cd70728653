// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement side of the meter protocol and the link state machine. Every transition
// of the link lives in LinkProtocol.cpp: the reply handlers, the poll tick, the resets.
//
// The meter speaks only when spoken to: "I" (is a meter there?), "C" (send your
// configuration), "D" (send a reading), each a single byte. It answers with lines that the
// framer delivers to one handler per kind of reply.
//
// The link's states: its flags (linked is readings().linked), the poll timer and commState.
//
//   meterFound configDone linked | poll timer           | commState
//   no         no         no     | stopped (1)          | commNoMeter (1)   looking for the meter: "I" from
//                                |                      |                   resetLink and the display cycle
//   yes        no         no     | pollConfig, 10000 ms | as it was         found: "C" at once and each tick
//                                |                      |                   until a DynRange converts
//   yes        yes        yes    | pollData, 500 ms     | commConfigured,   polling: "D" each tick, dataPending
//                                |                      | commData after    until it is answered; the third tick
//                                |                      | the first reply   that finds it pending loses the link
//   yes        yes        yes    | pollConfig, 10000 ms | commData          re-reading after a "!" in a data
//                                |                      |                   reply (or a late "4689"): "C" each
//                                |                      |                   tick until the next configuration line
//
// (1) portLost() stops the timer and sets commNoMeter. The loss after three missed polls sets
// commNoMeter and leaves the timer running; resetLink() leaves both. A running timer's next
// tick finds no meter, sets commNoMeter and stops.
//
// dataPending stands for the poll's last request, "D" in data mode and "C" in configuration
// mode: a poll tick that finds it unanswered counts a miss in either mode, so a meter that
// falls silent while its configuration is being read again is lost too (after three "C"s).
// Only a linked meter's replies reach the panel: a data reply or "ERRsensor" that comes while
// the link is down (late, after a loss or a reset) changes nothing, and a data reply whose
// values do not convert counts as no reply at all.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/MeterState.h"
#include "base/WireText.h"
#include "link/LinkInterfaces.h"

namespace vrx {

// Poll timer modes (the timer's Tag) and their intervals.
enum PollMode : int { pollData = 0, pollConfig = 1 };
constexpr int dataPollIntervalMs = 500;
constexpr int configPollIntervalMs = 10000;
// Poll ticks in a row that find the data request unanswered before the link is lost.
constexpr int maxMissedPolls = 3;

class LinkProtocol {
public:
    // state: the main window's shared state; port: the meter; pollTimer: dataPollTimer,
    // which the constructor stops and sets to 500 ms, mode 0.
    LinkProtocol(MeterState& state, MeterPort& port, LinkTimer& pollTimer);

    // Forget the meter and look for it again: flags cleared, "I" written if the port is open.
    void resetLink();
    // "I" if the port is open.
    void sendInterrogation();
    // The port vanished under the link (it has been closed): the link is lost now rather
    // than after three missed polls, and the poll timer stops.
    void portLost();

    // Reply handlers (text as the framer delivers it) and the poll tick.
    void pktInterrogatePacket(const std::string& text);
    void pktConfigPacket(const std::string& text);
    void pktDataStringPacket(const std::string& text);
    void pktErrorPacket(const std::string& text);
    void dataPollTimerTimer();

    // Called when the meter answers "ERRsetup": the setup transfer sets its abort flag.
    void setSetupErrorHandler(std::function<void()> handler) { setupError_ = std::move(handler); }

    const LinkReadings& readings() const { return readings_; }
    bool linked() const { return readings_.linked; }
    bool meterFound() const { return meterFound_; }
    bool configDone() const { return configDone_; }
    bool dataPending() const { return dataPending_; }
    int missCount() const { return missCount_; }
    int pollMode() const { return pollMode_; }

private:
    void setPollTimer(int intervalMs, int mode);
    // Clears what the link knows of the meter and the count of missed polls. The readings'
    // values, commState and the poll timer stay: each caller settles those itself.
    void forgetMeter();
    // Writes "C" and waits for a configuration line to answer it.
    void requestConfig();
    // The poll tick's count of unanswered requests; false when this tick lost the link.
    bool countMissedPoll();

    MeterState& state_;
    MeterPort& port_;
    LinkTimer& pollTimer_;
    std::function<void()> setupError_;

    LinkReadings readings_;
    bool meterFound_ = false;
    bool configDone_ = false;
    bool dataPending_ = false;
    int missCount_ = 0;
    int pollMode_ = pollData;
};

}  // namespace vrx
