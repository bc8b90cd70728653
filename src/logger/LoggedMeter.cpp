// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/LoggedMeter.h"

#include "link/PortAddress.h"
#include "logger/ReadingMessages.h"
#include "logging/LogControl.h"

#include <QFileInfo>

#include <cstdio>

namespace vrx::logger {

// Ties one meter's channel to the logger's handlers. Samples arrive in onSample, which reports
// state changes, feeds the interval figures and hands on the samples due as records, all within
// the tick. Opening and losses run through start() and the channel's signals, where waiting_ pairs
// a reported trouble with the message that it is over.
void reportError(std::string_view text) {
    // One write per line, so lines of several meters never interleave.
    std::string line = "vrx-logger: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The interval is held in ticks, two a second, so 10 s becomes 20.
LoggedMeter::LoggedMeter(const MeterSpec& spec, int intervalSeconds, const RegionalSettings& regional, QObject* parent)
    : QObject(parent),
      spec_(spec),
      channel_(regional),
      intervalTicks_(2 * intervalSeconds),
      tickCount_(armedLogTickCount(2 * intervalSeconds)) {
    channel_.samples().subscribe(*this);
    channel_.setAutoReconnect(true);
    connect(&channel_, &MeterChannel::reconnecting, this, [this](const QString& address, const QString& reason) {
        say(address.toStdString() + " was lost" + (reason.isEmpty() ? "" : " (" + reason.toStdString() + ")") +
            "; trying to open it again");
        waiting_ = true;
    });
    connect(&channel_, &MeterChannel::reconnected, this, [this](const QString& address) {
        // A network meter's first connection also arrives here. start() leaves waiting_ unset for
        // it, so it passes silently unless a loss was reported first.
        if (waiting_) say(address.toStdString() + " is open again");
        waiting_ = false;
    });
    connect(&channel_, &MeterChannel::anotherDevice, this,
            [this](const QString& address, const QString& other, const QString& expected) {
                say(address.toStdString() + " is " + other.toStdString() + " now, not the lost " +
                    expected.toStdString() + "; left alone, waiting for the lost one");
            });
    // Reconnection is on, so a loss comes as reconnecting; this is the backstop.
    connect(&channel_, &MeterChannel::portLost, this, [this](const QString&, const QString& reason) {
        waitFor(spec_.port + " was lost" + (reason.isEmpty() ? "" : " (" + reason.toStdString() + ")"));
    });
}

// Members are destroyed only after this body, so the channel still exists here to be unsubscribed
// from.
LoggedMeter::~LoggedMeter() { channel_.samples().unsubscribe(*this); }

void LoggedMeter::say(const std::string& text) { reportError("meter " + spec_.name + ": " + text); }

void LoggedMeter::waitFor(const std::string& why) {
    say(why + "; trying again");
    waiting_ = true;
    channel_.retryAddress(QString::fromStdString(spec_.port));
}

void LoggedMeter::start() {
    if (!channel_.core().ticking()) channel_.core().startTicks();
    if (looksLikeNetworkAddress(spec_.port)) {
        // Connecting takes its time and may fail: the link's retries with their growing
        // pause take it from the start, and "reconnected" says when it is there.
        channel_.retryAddress(QString::fromStdString(spec_.port));
        return;
    }
    const OpenOutcome outcome = channel_.openAddress(QString::fromStdString(spec_.port));
    if (outcome) {
        channel_.resetLink();
        return;
    }
    std::string why = outcome.kind == OpenOutcome::Kind::failed ? outcome.text : spec_.port + ": " + outcome.text;
    // A path that does not exist overrides whatever reason the opening gave.
    if (!QFileInfo::exists(QString::fromStdString(spec_.port))) why = spec_.port + ": no such device";
    waitFor(why);
}

void LoggedMeter::stop() {
    // The ticks end first, so none of them samples the closed port.
    channel_.core().stopTicks();
    channel_.closePort();
}

std::string_view LoggedMeter::stateWord() const { return logger::stateWord(channel_.state().commState); }

void LoggedMeter::onSample(const MeterSample& sample) {
    const std::string_view word = logger::stateWord(sample.commState);
    if (word != lastWord_) {
        // Only a view is kept, so the text behind stateWord() must outlive this call.
        lastWord_ = word;
        if (onState) onState(word);
    }
    // Comes before the return below so that ticks without data are counted as gaps, and before
    // onRecord so that takeInterval() called there includes this tick.
    interval_.add(sample);
    if (sample.commState != commData) return;
    const WattDecimals decimals = wattDecimals(sample);
    // The first data sample calls onDecimals only if its decimals differ from the initial
    // decimals_.
    if (decimals != decimals_) {
        decimals_ = decimals;
        if (onDecimals) onDecimals(decimals);
    }
    // Only samples with data get this far, so a tick without data neither makes a record nor
    // touches the pace kept in tickCount_ and lastSecond_.
    if (!logRecordDue(tickCount_, intervalTicks_, lastSecond_, sample.utcMs)) return;
    if (onRecord) onRecord(sample);
}

}  // namespace vrx::logger
