// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SetupTransfer.h"

#include <array>
#include <charconv>
#include <string_view>

#include "link/LinkProtocol.h"

namespace vrx {

SetupTransfer::SetupTransfer(MeterPort& port, LinkTimer& setupTimer) : port_(port), timer_(setupTimer) {}

void SetupTransfer::beginGet(int n) {
    std::array<char, 16> digits{};
    const auto res = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    std::string command = "SGET,";
    command.append(digits.data(), res.ptr);
    command += '\r';
    setupReceived_ = false;
    requested_ = n;
    begin(Waiting::fetch, command);
}

void SetupTransfer::beginStore(const std::string& numberedLine) {
    std::string command = "SSTO,";
    command += numberedLine;
    command += '\r';
    setupStored_ = false;
    begin(Waiting::store, command);
}

void SetupTransfer::begin(Waiting what, const std::string& command) {
    // Stale bytes must not be taken for the answer to this command.
    port_.flushInBuffer();
    port_.putString(command);
    timer_.setInterval(setupTimeoutMs);
    timer_.start();
    // Cleared only now, so that a flag left from an earlier transfer decides nothing.
    setupAbort_ = false;
    waiting_ = what;
}

bool SetupTransfer::waiting() const {
    switch (waiting_) {
        case Waiting::fetch: return !setupAbort_ && !setupReceived_;
        case Waiting::store: return !setupAbort_ && !setupStored_;
        case Waiting::nothing: break;
    }
    return false;
}

bool SetupTransfer::finishGet(std::string& line) {
    timer_.stop();
    waiting_ = Waiting::nothing;
    if (!setupReceived_) return false;
    line = fetchedLine_;
    return true;
}

bool SetupTransfer::finishStore() {
    timer_.stop();
    waiting_ = Waiting::nothing;
    return setupStored_;
}

void SetupTransfer::pktSetupStringPacket(const std::string& text) {
    // Accepted whenever it comes: nothing ties a reply to the command just sent. Only a
    // fetch reply that names another setup than the one waited for is refused: the editor
    // puts the line into the row it asked for, and sending that row back would overwrite
    // the setup with another one's contents. A number field that is no number decides
    // nothing.
    const std::string_view body(text);
    const std::size_t comma = body.find(',');
    const std::string_view head = comma == std::string_view::npos ? trimBlanks(body) : body.substr(0, comma);
    if (equalsIgnoringCase(head, "OK")) {
        setupStored_ = true;
        notifySettled();
    } else if (equalsIgnoringCase(head, "GET")) {
        // The numbered setup line, untrimmed.
        const std::string_view line = comma == std::string_view::npos ? body : body.substr(comma + 1);
        std::int32_t number = 0;
        if (waiting_ == Waiting::fetch && parseWireWhole(line.substr(0, line.find(',')), number) &&
            number != requested_)
            return;
        fetchedLine_ = std::string(line);
        setupReceived_ = true;
        notifySettled();
    }
}

void SetupTransfer::setupTimerTimer() {
    setupAbort_ = true;
    notifySettled();
}

void SetupTransfer::abortTransfer() {
    setupAbort_ = true;
    notifySettled();
}

void SetupTransfer::notifySettled() {
    if (settled_) settled_();
}

}  // namespace vrx
