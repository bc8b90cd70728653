// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkProtocol.h"

#include <cmath>
#include <limits>

#include "base/WireText.h"

namespace vrx {

namespace {

// The configuration fields are single precision: a value beyond float's range would turn
// into infinity on the panel, so it counts as not converting.
bool parseWireSingle(std::string_view text, float& value) {
    double v = 0.0;
    if (!parseWireDecimal(text, v)) return false;
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    value = static_cast<float>(v);
    return true;
}

}  // namespace

LinkProtocol::LinkProtocol(MeterState& state, MeterPort& port, LinkTimer& pollTimer)
    : state_(state), port_(port), pollTimer_(pollTimer) {
    pollTimer_.stop();
    setPollTimer(dataPollIntervalMs, pollData);
}

void LinkProtocol::setPollTimer(int intervalMs, int mode) {
    pollTimer_.setInterval(intervalMs);
    pollMode_ = mode;
}

void LinkProtocol::forgetMeter() {
    readings_.linked = false;
    meterFound_ = false;
    configDone_ = false;
    dataPending_ = false;
    missCount_ = 0;
}

void LinkProtocol::requestConfig() {
    port_.putString("C");
    dataPending_ = true;
}

void LinkProtocol::resetLink() {
    // commState, the readings and the poll timer stay: a timer still running finds
    // meterFound false at its next tick and stops there.
    forgetMeter();
    sendInterrogation();
}

void LinkProtocol::sendInterrogation() {
    if (port_.isOpen()) port_.putString("I");
}

void LinkProtocol::portLost() {
    forgetMeter();
    state_.commState = commNoMeter;
    pollTimer_.stop();
}

void LinkProtocol::pktInterrogatePacket(const std::string& /*text: not looked at*/) {
    meterFound_ = true;
    requestConfig();
    // Already at 10000 ms: its period goes on; at 500 ms: a new 10000 ms period begins.
    setPollTimer(configPollIntervalMs, pollConfig);
    pollTimer_.start();
}

void LinkProtocol::pktConfigPacket(const std::string& text) {
    const std::string_view line(text);
    const std::size_t eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? std::string_view{} : trimBlanks(line.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : trimBlanks(line.substr(eq + 1));

    auto recomputeRflFullScale = [this] {
        // A ratio of 0 is kept, but the reflected full scale keeps its previous value.
        if (state_.fwdRflRatio != 0.0f) state_.rflFullScale = state_.fwdFullScale / state_.fwdRflRatio;
    };

    float f = 0.0f;
    std::int32_t w = 0;
    if (equalsIgnoringCase(key, "fwdFullScale")) {
        if (parseWireSingle(value, f)) {
            state_.fwdFullScale = f;
            recomputeRflFullScale();
        }
    } else if (equalsIgnoringCase(key, "fwdRflRatio")) {
        if (parseWireSingle(value, f)) {
            state_.fwdRflRatio = f;
            recomputeRflFullScale();
        }
    } else if (equalsIgnoringCase(key, "DynRange")) {
        double d = 0.0;
        if (parseWireDecimal(value, d)) {
            state_.setDynRange(d);
            configDone_ = true;
        } else if (!readings_.linked) {
            state_.setDynRange(0.0);
        }
        // While the link is up the floors in force stay: floors at full scale would read a
        // live 50 W as 0 W.
    } else if (equalsIgnoringCase(key, "offset")) {
        // While the link is up a garbled offset keeps the coupler offset in force.
        if (parseWireSingle(value, f))
            state_.offset = f;
        else if (!readings_.linked)
            state_.offset = 0.0f;
    } else if (equalsIgnoringCase(key, "Features")) {
        state_.features = parseWireWhole(value, w) ? static_cast<std::uint16_t>(w & 0xFFFF) : 0;
    } else if (equalsIgnoringCase(key, "elemType")) {
        state_.elemType = parseWireWhole(value, w) ? static_cast<std::uint8_t>(w & 0xFF) : 0;
    } else if (equalsIgnoringCase(key, "measType")) {
        state_.measType = parseWireWhole(value, w) ? static_cast<std::uint8_t>(w & 0xFF) : 0;
    } else if (equalsIgnoringCase(key, "setupNum")) {
        state_.setupNum = parseWireWhole(value, w) ? w : 0;
    }

    // A line answers the "C" of the configuration mode.
    if (pollMode_ == pollConfig) dataPending_ = false;

    // Every line once the configuration is complete (re)starts polling: a full 500 ms passes
    // before the next data request.
    if (configDone_) {
        pollTimer_.stop();
        readings_.linked = true;
        state_.commState = commConfigured;
        setPollTimer(dataPollIntervalMs, pollData);
        pollTimer_.start();
    }
}

void LinkProtocol::pktDataStringPacket(const std::string& text) {
    // A reply to a request of a link that is gone (lost or reset since): its reading is
    // stale and must not show as live.
    if (!readings_.linked) return;

    // "!": the meter's configuration changed; read it again before the next reading. The
    // reply answers the "D"; from now on dataPending stands for the "C".
    if (text.find('!') != std::string::npos) {
        state_.commState = commData;
        pollTimer_.stop();
        setPollTimer(configPollIntervalMs, pollConfig);
        requestConfig();
        pollTimer_.start();
        return;
    }

    // "D", one character the meter fills as it likes, the forward value, ",", the second
    // value (only its first 20 characters count).
    const std::string_view line(text);
    const std::size_t comma = line.find(',');
    std::string_view fwdText;
    std::string_view rflText;
    if (comma != std::string_view::npos) {
        if (comma > 1) fwdText = line.substr(1, comma - 1);
        rflText = line.substr(comma + 1, 20);
    }
    double fwd = 0.0;
    double rfl = 0.0;
    // Values that do not convert (a stray byte in noise is enough) are no reply: the last
    // good readings stay, and the request counts as unanswered at the next tick.
    if (!parseWireDecimal(fwdText, fwd) || !parseWireDecimal(rflText, rfl)) return;
    state_.commState = commData;
    readings_.fwdReading = fwd;
    readings_.rflReading = rfl;
    dataPending_ = false;
}

void LinkProtocol::pktErrorPacket(const std::string& text) {
    const std::string_view word = trimBlanks(text);
    // Only a linked meter's report shows; a late one after a loss would leave "No Sensor"
    // standing with no meter there.
    if (equalsIgnoringCase(word, "sensor") && readings_.linked) state_.commState = commNoSensor;
    if (equalsIgnoringCase(word, "setup") && setupError_) setupError_();
    dataPending_ = false;
}

bool LinkProtocol::countMissedPoll() {
    if (!dataPending_) {
        missCount_ = 0;
        return true;
    }
    if (++missCount_ < maxMissedPolls) return true;
    // Link lost: the display cycle goes back to interrogating.
    forgetMeter();
    state_.commState = commNoMeter;
    return false;
}

void LinkProtocol::dataPollTimerTimer() {
    if (!meterFound_) {
        // Also forgets a configuration that completed without an interrogation reply (a
        // late line after a reset): a link left "linked" here would never interrogate again.
        forgetMeter();
        state_.commState = commNoMeter;
        pollTimer_.stop();
        return;
    }
    if (!countMissedPoll()) return;
    if (pollMode_ == pollConfig) {
        requestConfig();
        return;
    }
    if (port_.isOpen()) port_.putString("D");
    dataPending_ = true;
}

}  // namespace vrx
