#include "logger/MeterChannel.h"

#include "base/Messages.h"
#include "link/PortAddress.h"
#include "logger/ReadingMessages.h"
#include "logging/LogControl.h"

#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace vrx::logger {

void reportError(std::string_view text) {
    // One write per line, so lines of several meters never interleave.
    std::string line = "vrx-logger: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

MeterChannel::MeterChannel(const MeterSpec& spec, int intervalSeconds, const RegionalSettings& regional,
                           QObject* parent)
    : QObject(parent),
      spec_(spec),
      comm_(meter_),
      cycle_(meter_, regional),
      intervalTicks_(2 * intervalSeconds),
      tickCount_(armedLogTickCount(2 * intervalSeconds)) {
    cycle_.sendInterrogation = [this] { comm_.sendInterrogation(); };
    cycle_.samples.subscribe(*this);
    displayTimer_.setInterval(500);
    displayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&displayTimer_, &QTimer::timeout, this, [this] { cycle_.displayTimerTimer(comm_.readings()); });
    comm_.setAutoReconnect(true);
    connect(&comm_, &TfrmComm::reconnecting, this, [this](const QString& address, const QString& reason) {
        say(address.toStdString() + " was lost" + (reason.isEmpty() ? "" : " (" + reason.toStdString() + ")") +
            "; trying to open it again");
        waiting_ = true;
    });
    connect(&comm_, &TfrmComm::reconnected, this, [this](const QString& address) {
        if (waiting_) say(address.toStdString() + " is open again");
        waiting_ = false;
    });
    // Reconnection is on, so a loss comes as reconnecting; this is the backstop.
    connect(&comm_, &TfrmComm::portLost, this, [this](const QString&, const QString& reason) {
        waitFor(spec_.port + " was lost" + (reason.isEmpty() ? "" : " (" + reason.toStdString() + ")"));
    });
}

MeterChannel::~MeterChannel() { cycle_.samples.unsubscribe(*this); }

void MeterChannel::say(const std::string& text) { reportError("meter " + spec_.name + ": " + text); }

void MeterChannel::waitFor(const std::string& why) {
    say(why + "; trying again");
    waiting_ = true;
    comm_.retryAddress(QString::fromStdString(spec_.port));
}

void MeterChannel::start() {
    displayTimer_.start();
    if (looksLikeNetworkAddress(spec_.port)) {
        // Connecting takes its time and may fail: the link's retries with their growing
        // pause take it from the start, and "reconnected" says when it is there.
        comm_.retryAddress(QString::fromStdString(spec_.port));
        return;
    }
    // What the link would tell a user in a message box comes here, for one line with the
    // meter's name.
    lastMessage_.clear();
    const MessageSink previous = setMessageSink([this](const std::string& text, const std::string&) {
        lastMessage_ = spec_.port + ": " + text;
    });
    bool opened = false;
    try {
        opened = comm_.openAddress(QString::fromStdString(spec_.port));
    } catch (const std::exception& e) {
        lastMessage_ = e.what();
    }
    setMessageSink(previous);
    if (opened) {
        comm_.resetLink();
    } else {
        if (!QFileInfo::exists(QString::fromStdString(spec_.port))) lastMessage_ = spec_.port + ": no such device";
        waitFor(lastMessage_);
    }
}

void MeterChannel::stop() {
    displayTimer_.stop();
    comm_.closePort();
}

std::string_view MeterChannel::stateWord() const { return logger::stateWord(meter_.commState); }

void MeterChannel::onSample(const MeterSample& sample) {
    const std::string_view word = logger::stateWord(sample.commState);
    if (word != lastWord_) {
        lastWord_ = word;
        if (onState) onState(word);
    }
    if (sample.commState != commData) return;
    if (!logRecordDue(tickCount_, intervalTicks_)) return;
    if (onRecord) onRecord(sample);
}

}  // namespace vrx::logger
