#pragma once
// The measurement side of the meter protocol and the link state machine. Every transition
// of the link lives in LinkProtocol.cpp: the reply handlers, the poll tick, the resets.
//
// The meter speaks only when spoken to: "I" (is a meter there?), "C" (send your
// configuration), "D" (send a reading), each a single byte. It answers with lines that the
// framer delivers to one handler per kind of reply.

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
