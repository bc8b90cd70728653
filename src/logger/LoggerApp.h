// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger as a whole: a channel per meter (LoggedMeter), and where each record goes (its log file,
// standard output, its MQTT publisher). SIGTERM and SIGINT end it cleanly, SIGHUP reopens
// the log files; the signals reach the main event loop through a pipe.
//
// The meters are kept in groups of 16 (VRX_LOGGER_METERS_PER_LOOP), each group on an event
// loop of its own: the first on the main thread, the others on threads of their own. Each
// wake-up of a loop polls all its terminals, so one loop for every meter would cost each
// meter more the more meters there are; with groups, 64 meters cost four times what 16 do.
// A meter's channel, publisher and log file live on its loop and are only touched there. The
// remote view (--http) reads every channel from the main loop, so with it all meters stay there.

#include "base/LogWriter.h"
#include "base/RegionalSettings.h"
#include "logger/LoggedMeter.h"
#include "logger/LoggerSettings.h"
#include "logger/MqttPublisher.h"
#include "logger/RemoteViewHost.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QThread;

namespace vrx::logger {

class LoggerApp : public QObject {
    Q_OBJECT
public:
    LoggerApp(LoggerSettings settings, std::string password, const RegionalSettings& regional);
    ~LoggerApp() override;

    // Opens the log files and starts every meter and publisher; false (with the reason on
    // standard error) on a fatal error.
    bool start();
    // Stopped already: a stop signal came while start() was still opening the meters (their
    // openings let events through), when no event loop ran yet for it to end.
    bool finished() const { return finished_; }

    // The password of the remote view's basic authentication (empty: none).
    void setHttpPassword(std::string password) { httpPassword_ = std::move(password); }

private:
    struct Meter {
        // An object on the meter's event loop (this LoggerApp on the main one).
        QObject* loop = nullptr;
        std::unique_ptr<LoggedMeter> channel;
        std::unique_ptr<MqttPublisher> mqtt;
        std::size_t index = 0;  // in the settings' order
        // The log file is written on a thread of its own: a slow medium never holds up the
        // polling of any meter.
        LogWriter csv;
        std::string csvPath;
        // A trouble with the file is said once a minute at most while it lasts.
        std::string csvSaid;
        std::chrono::steady_clock::time_point csvSaidAt;
    };

    // An event loop of a group of meters, on a thread of its own.
    struct Loop {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<QObject> context;
    };

    QObject* loopFor(std::size_t meterIndex);
    // Runs `fn` on the meter's loop and waits for it.
    static void onLoop(const Meter& m, const std::function<void()>& fn);
    // `first`: the meter whose connection also clears what meters no longer configured left.
    bool setUpMeter(Meter& m, const MeterSpec& spec, bool first);
    void record(Meter& m, const MeterSample& sample);
    // At one record a second a record is the whole interval; beyond, its figures are added.
    bool hasIntervalStatistics() const { return settings_.intervalSeconds > 1; }
    bool openCsv(Meter& m, bool atStart);
    void sayCsv(Meter& m, const std::string& text);
    void csvFailed(Meter& m, std::uint64_t session, LogWriter::Failure failure, const std::string& why);
    void writeStdout(const std::string& line);
    void onSignal();
    void reopenLogs();
    void shutDown();

    LoggerSettings settings_;
    std::string password_;
    RegionalSettings regional_;
    std::optional<MqttPublisher::Library> mqttLibrary_;
    std::size_t metersPerLoop_;
    std::vector<Loop> loops_;
    std::vector<std::unique_ptr<Meter>> meters_;
    std::string httpPassword_;
    std::unique_ptr<RemoteViewHost> remote_;
    QSocketNotifier* signalNotifier_ = nullptr;
    std::mutex stdoutMutex_;
    bool stdoutFailed_ = false;  // under stdoutMutex_
    std::atomic<bool> stopping_{false};
    bool finished_ = false;
};

// Installs the handlers of SIGTERM, SIGINT and SIGHUP that write to the pipe LoggerApp
// reads, and ignores SIGPIPE. Returns the read end, or -1.
int installSignalPipe();

}  // namespace vrx::logger
