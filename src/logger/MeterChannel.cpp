#include "logger/MeterChannel.h"

#include "logger/ReadingMessages.h"
#include "logging/LogControl.h"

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
    reopenTimer_.setInterval(1000);
    connect(&reopenTimer_, &QTimer::timeout, this, &MeterChannel::tryOpen);
    connect(&comm_, &TfrmComm::portLost, this, [this](const QString& device) {
        say(device.toStdString() + " was lost; trying to open it again every second");
        lastOpenError_ = "lost";
        reopenTimer_.start();
    });
}

MeterChannel::~MeterChannel() { cycle_.samples.unsubscribe(*this); }

void MeterChannel::say(const std::string& text) { reportError("meter " + spec_.name + ": " + text); }

void MeterChannel::start() {
    tryOpen();
    if (!comm_.isOpen()) reopenTimer_.start();
    displayTimer_.start();
}

void MeterChannel::stop() {
    displayTimer_.stop();
    reopenTimer_.stop();
    comm_.closePort();
}

void MeterChannel::tryOpen() {
    if (comm_.isOpen()) {
        reopenTimer_.stop();
        return;
    }
    std::string why;
    try {
        switch (comm_.openDevice(QString::fromStdString(spec_.port))) {
            case TfrmComm::DeviceOpen::opened: break;
            case TfrmComm::DeviceOpen::notFound: why = spec_.port + ": no such device"; break;
            case TfrmComm::DeviceOpen::inUse: why = spec_.port + " is in use by another program"; break;
        }
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (why.empty()) {
        reopenTimer_.stop();
        // After a loss or a wait, say it is back; the first open at start needs no word.
        if (!lastOpenError_.empty()) say(spec_.port + " is open again");
        lastOpenError_.clear();
        comm_.resetLink();
        return;
    }
    // Each reason once, not every second.
    if (why != lastOpenError_) say(why + "; trying again every second");
    lastOpenError_ = why;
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
