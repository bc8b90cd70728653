// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One meter of the logger: its channel over the named device or network address, which ticks
// as the window program's does (a sample every 500 ms, placed just after the data reply), and
// the pace of its records. The port is opened at start and, while it is missing or lost,
// tried again by the channel's own reconnection (a device once a second, a network meter
// with a growing pause); meanwhile the ticks go on in the no-meter state. Every record and
// every change of the link state goes to the handlers; every trouble to standard error in one
// line with the meter's name.

#include "base/MeterSample.h"
#include "base/RegionalSettings.h"
#include "channel/MeterChannel.h"
#include "logger/IntervalStats.h"
#include "logger/LoggerSettings.h"
#include "logger/ReadingMessages.h"
#include "logging/LogControl.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

namespace vrx::logger {

// One line on standard error: "vrx-logger: <text>".
void reportError(std::string_view text);

class LoggedMeter : public QObject, private SampleSubscriber {
    Q_OBJECT
public:
    LoggedMeter(const MeterSpec& spec, int intervalSeconds, const RegionalSettings& regional,
                QObject* parent = nullptr);
    ~LoggedMeter() override;

    // Opens the device (or starts waiting for it).
    void start();
    // Stops the ticks and closes the device; no more records.
    void stop();

    const std::string& name() const { return spec_.name; }
    std::string_view stateWord() const;
    MeterChannel& channel() { return channel_; }

    // The figures of the ticks since the last record, this one's included: for onRecord.
    IntervalSummary takeInterval() { return interval_.take(); }

    std::function<void(const MeterSample&)> onRecord;
    std::function<void(std::string_view word)> onState;
    // The panel's decimals of the watt readouts, when the meter's configuration changes them.
    std::function<void(const WattDecimals&)> onDecimals;

private:
    void onSample(const MeterSample& sample) override;
    void say(const std::string& text);
    void waitFor(const std::string& why);

    MeterSpec spec_;
    MeterChannel channel_;
    int intervalTicks_;
    int tickCount_;
    std::int64_t lastSecond_ = noLogSecond;  // of the last record
    std::string_view lastWord_;              // empty: none reported yet
    IntervalStats interval_;
    WattDecimals decimals_;
    bool waiting_ = false;  // a wait or a loss has been said; its end is said too
};

}  // namespace vrx::logger
