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
}

void LinkProtocol::resetLink() {
    // commState, the readings, missCount and the poll timer stay: a timer still running
    // finds meterFound false at its next tick and stops there.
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
    port_.putString("C");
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
        } else {
            state_.setDynRange(0.0);
        }
    } else if (equalsIgnoringCase(key, "offset")) {
        state_.offset = parseWireSingle(value, f) ? f : 0.0f;
    } else if (equalsIgnoringCase(key, "Features")) {
        state_.features = parseWireWhole(value, w) ? static_cast<std::uint16_t>(w & 0xFFFF) : 0;
    } else if (equalsIgnoringCase(key, "elemType")) {
        state_.elemType = parseWireWhole(value, w) ? static_cast<std::uint8_t>(w & 0xFF) : 0;
    } else if (equalsIgnoringCase(key, "measType")) {
        state_.measType = parseWireWhole(value, w) ? static_cast<std::uint8_t>(w & 0xFF) : 0;
    } else if (equalsIgnoringCase(key, "setupNum")) {
        state_.setupNum = parseWireWhole(value, w) ? w : 0;
    }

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
    state_.commState = commData;

    // "!": the meter's configuration changed; read it again before the next reading.
    if (text.find('!') != std::string::npos) {
        pollTimer_.stop();
        port_.putString("C");
        setPollTimer(configPollIntervalMs, pollConfig);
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
    if (parseWireDecimal(fwdText, fwd) && parseWireDecimal(rflText, rfl)) {
        readings_.fwdReading = fwd;
        readings_.rflReading = rfl;
        dataPending_ = false;
    } else {
        // Counts as unanswered at the next tick.
        readings_.fwdReading = 0.0;
        readings_.rflReading = 0.0;
    }
}

void LinkProtocol::pktErrorPacket(const std::string& text) {
    const std::string_view word = trimBlanks(text);
    if (equalsIgnoringCase(word, "sensor")) state_.commState = commNoSensor;
    if (equalsIgnoringCase(word, "setup") && setupError_) setupError_();
    dataPending_ = false;
}

void LinkProtocol::dataPollTimerTimer() {
    if (!meterFound_) {
        state_.commState = commNoMeter;
        pollTimer_.stop();
        return;
    }
    if (pollMode_ == pollConfig) {
        port_.putString("C");
        return;
    }
    if (dataPending_) {
        if (++missCount_ >= maxMissedPolls) {
            // Link lost: the display cycle goes back to interrogating.
            forgetMeter();
            state_.commState = commNoMeter;
            return;
        }
    } else {
        missCount_ = 0;
    }
    if (port_.isOpen()) port_.putString("D");
    dataPending_ = true;
}

}  // namespace vrx
