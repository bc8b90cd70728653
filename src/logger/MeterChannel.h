#pragma once
// One meter of the logger: its link (the window program's TfrmComm over the named device or
// network address), its 500 ms display cycle making one sample a tick, and the record pace.
// The port is opened at start and, while it is missing or lost, tried again by the link's
// own reconnection (a device once a second, a network meter with a growing pause);
// meanwhile the ticks go on in the no-meter state. Every record and every change of the link state
// goes to the handlers; every trouble to standard error in one line with the meter's name.

#include "base/MeterSample.h"
#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "display/DisplayCycle.h"
#include "link/Comm.h"
#include "logger/LoggerSettings.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

namespace vrx::logger {

// One line on standard error: "vrx-logger: <text>".
void reportError(std::string_view text);

class MeterChannel : public QObject, private SampleSubscriber {
    Q_OBJECT
public:
    MeterChannel(const MeterSpec& spec, int intervalSeconds, const RegionalSettings& regional,
                 QObject* parent = nullptr);
    ~MeterChannel() override;

    // Opens the device (or starts waiting for it) and starts the ticks.
    void start();
    // Stops the ticks and closes the device; no more records.
    void stop();

    const std::string& name() const { return spec_.name; }
    std::string_view stateWord() const;

    std::function<void(const MeterSample&)> onRecord;
    std::function<void(std::string_view word)> onState;

private:
    void onSample(const MeterSample& sample) override;
    void say(const std::string& text);
    void waitFor(const std::string& why);

    MeterSpec spec_;
    MeterState meter_;
    TfrmComm comm_;
    DisplayCycle cycle_;
    QTimer displayTimer_;
    int intervalTicks_;
    int tickCount_;
    std::string_view lastWord_;  // empty: none reported yet
    std::string lastMessage_;  // what the link last told about opening the port
    bool waiting_ = false;  // a wait or a loss has been said; its end is said too
};

}  // namespace vrx::logger
