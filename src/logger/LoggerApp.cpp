// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/LoggerApp.h"

#include "base/IniText.h"
#include "logger/ReadingMessages.h"
#include "logging/LogRecord.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vrx::logger {

namespace {

int signalPipe[2] = {-1, -1};

void onPosixSignal(int sig) {
    const int saved = errno;
    const char c = static_cast<char>(sig);
    // Refused only by a full pipe (thousands of signals unread): the loop is woken anyway.
    while (::write(signalPipe[1], &c, 1) < 0 && errno == EINTR) {
    }
    errno = saved;
}

// Waiting for the broker to take the last messages on a clean stop.
constexpr int finishMs = 5000;

constexpr std::size_t defaultMetersPerLoop = 16;

std::size_t metersPerLoop() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VRX_LOGGER_METERS_PER_LOOP", &ok);
    return ok && n > 0 ? static_cast<std::size_t>(n) : defaultMetersPerLoop;
}

}  // namespace

int installSignalPipe() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction sa {};
    sa.sa_handler = onPosixSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    // A closed standard output or a broker gone mid-write gives EPIPE, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    return signalPipe[0];
}

LoggerApp::LoggerApp(LoggerSettings settings, std::string password, const RegionalSettings& regional)
    : settings_(std::move(settings)),
      password_(std::move(password)),
      regional_(regional),
      metersPerLoop_(metersPerLoop()) {}

LoggerApp::~LoggerApp() {
    // The remote view lets go of the channels before they go; each meter goes on its own
    // loop (its timers and port belong there); publishers stop their threads before the
    // library goes.
    remote_.reset();
    for (auto& m : meters_) {
        const Meter& meter = *m;
        onLoop(meter, [&m] { m.reset(); });
    }
    meters_.clear();
    for (Loop& l : loops_) {
        l.thread->quit();
        l.thread->wait();
    }
    mqttLibrary_.reset();
}

QObject* LoggerApp::loopFor(std::size_t meterIndex) {
    const std::size_t group = meterIndex / metersPerLoop_;
    // The remote view reads every channel on the main loop: with it, all meters stay there.
    if (group == 0 || settings_.http) return this;
    while (loops_.size() < group) {
        Loop l;
        l.thread = std::make_unique<QThread>();
        l.thread->setObjectName(QStringLiteral("meters %1").arg(loops_.size() + 1));
        l.context = std::make_unique<QObject>();
        l.context->moveToThread(l.thread.get());
        l.thread->start();
        loops_.push_back(std::move(l));
    }
    return loops_[group - 1].context.get();
}

void LoggerApp::onLoop(const Meter& m, const std::function<void()>& fn) {
    if (m.loop->thread() == QThread::currentThread())
        fn();
    else
        QMetaObject::invokeMethod(m.loop, fn, Qt::BlockingQueuedConnection);
}

bool LoggerApp::start() {
    const int readEnd = signalPipe[0];
    if (readEnd >= 0) {
        signalNotifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
        connect(signalNotifier_, &QSocketNotifier::activated, this, &LoggerApp::onSignal);
    }
    if (settings_.mqtt) mqttLibrary_.emplace();
    if (!settings_.csvDir.empty()) {
        // A folder not there yet is made, with its parents, as a service's first start needs.
        std::error_code ec;
        std::filesystem::create_directories(settings_.csvDir, ec);
        if (ec) {
            reportError("cannot make the log folder " + visibleText(settings_.csvDir) + ": " + ec.message());
            return false;
        }
    }

    for (std::size_t i = 0; i < settings_.meters.size(); ++i) {
        meters_.push_back(std::make_unique<Meter>());
        Meter& meter = *meters_.back();
        meter.index = i;
        meter.loop = loopFor(i);
        bool ok = false;
        onLoop(meter, [&] { ok = setUpMeter(meter, settings_.meters[i], i == 0); });
        if (!ok) return false;
    }
    if (settings_.http) {
        remote_ = std::make_unique<RemoteViewHost>(settings_.meters);
        for (auto& m : meters_) remote_->attach(m->index, *m->channel, m->mqtt.get());
        std::string error;
        if (!remote_->start(settings_, std::move(httpPassword_), error)) {
            reportError(error);
            return false;
        }
    }
    if (settings_.stdoutFormat == StdoutFormat::csv)
        writeStdout(std::string("Meter") + logFieldSeparator(regional_) + " " + logHeaderLine(regional_));
    for (auto& m : meters_)
        if (!stopping_) onLoop(*m, [&m] { m->channel->start(); });
    return true;
}

// On the meter's own loop: everything made here belongs to it.
bool LoggerApp::setUpMeter(Meter& meter, const MeterSpec& spec, bool first) {
    meter.channel = std::make_unique<LoggedMeter>(spec, settings_.intervalSeconds, regional_);
    if (!settings_.csvDir.empty()) {
        meter.csvPath = settings_.csvDir + "/" + spec.name + ".csv";
        // Kept by the writer's thread and taken on the meter's.
        meter.csv.setFailureWake([this, &meter] {
            QMetaObject::invokeMethod(
                meter.channel.get(),
                [this, &meter] {
                    meter.csv.deliverFailures(
                        [this, &meter](std::uint64_t session, LogWriter::Failure failure, const std::string& why) {
                            csvFailed(meter, session, failure, why);
                        });
                },
                Qt::QueuedConnection);
        });
        if (!openCsv(meter, true)) return false;
    }
    if (settings_.mqtt) {
        MqttOptions o{
            *settings_.mqtt,         password_, settings_.mqttCaFile, settings_.mqttQueue, settings_.haDiscovery,
            hasIntervalStatistics(), {}};
        // One connection looks for the configurations of meters no longer configured.
        if (first)
            for (const MeterSpec& other : settings_.meters) o.sweepMeters.push_back(other.name);
        meter.mqtt = std::make_unique<MqttPublisher>(o, spec.name);
        std::string error;
        if (!meter.mqtt->start(error)) {
            reportError("meter " + spec.name + ": " + error);
            return false;
        }
    }
    meter.channel->onRecord = [this, &meter](const MeterSample& s) { record(meter, s); };
    meter.channel->onState = [&meter](std::string_view word) {
        if (meter.mqtt) meter.mqtt->publishState(word);
    };
    meter.channel->onDecimals = [&meter](const WattDecimals& decimals) {
        if (meter.mqtt) meter.mqtt->setWattDecimals(decimals);
    };
    return true;
}

void LoggerApp::sayCsv(Meter& m, const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (text == m.csvSaid && now - m.csvSaidAt < std::chrono::minutes(1)) return;
    m.csvSaid = text;
    m.csvSaidAt = now;
    reportError("meter " + m.channel->name() + ": " + text);
}

bool LoggerApp::openCsv(Meter& m, bool atStart) {
    if (m.csv.open(m.csvPath, logHeaderLine(regional_))) return true;
    if (atStart) {
        reportError("meter " + m.channel->name() + ": cannot open " + m.csvPath + ": " + m.csv.errorText());
        return false;
    }
    sayCsv(m, "cannot open " + m.csvPath + ": " + m.csv.errorText() + "; trying again at each record");
    return false;
}

void LoggerApp::csvFailed(Meter& m, std::uint64_t session, LogWriter::Failure failure, const std::string& why) {
    if (session != m.csv.session() || !m.csv.isOpen()) return;  // an earlier file's
    // The file keeps what it had up to the last complete record; the next record opens it
    // again (a new file gets its header).
    m.csv.close();
    sayCsv(m, "cannot write " + std::string(failure == LogWriter::Failure::header ? "the header of " : "") + m.csvPath +
                  ": " + why + "; trying again at each record");
}

void LoggerApp::record(Meter& m, const MeterSample& sample) {
    if (stopping_) return;
    if (!m.csvPath.empty() && (m.csv.isOpen() || openCsv(m, false))) {
        if (!m.csv.write(logRecord(sample, regional_)))
            sayCsv(m, m.csvPath + " does not keep up: records are lost until it does");
    }
    // The log's record stays a snapshot; the messages add what happened since the last one.
    std::optional<IntervalSummary> interval;
    if (hasIntervalStatistics()) interval = m.channel->takeInterval();
    const IntervalSummary* figures = interval ? &*interval : nullptr;
    if (settings_.stdoutFormat == StdoutFormat::csv)
        writeStdout(m.channel->name() + logFieldSeparator(regional_) + logRecord(sample, regional_));
    else if (settings_.stdoutFormat == StdoutFormat::jsonl)
        writeStdout(readingJson(sample, m.channel->name(), figures));
    if (m.mqtt) m.mqtt->publishReading(readingJson(sample, {}, figures));
    if (remote_) remote_->record(m.index, sample);
}

void LoggerApp::writeStdout(const std::string& line) {
    // One line at a time from every loop.
    std::lock_guard<std::mutex> lock(stdoutMutex_);
    if (stdoutFailed_) return;
    const std::string out = line + "\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        reportError(std::string("cannot write to standard output: ") + std::strerror(errno) +
                    "; no more records there");
        stdoutFailed_ = true;
    }
}

void LoggerApp::onSignal() {
    char buffer[16];
    const ssize_t n = ::read(signalPipe[0], buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; ++i) {
        const int sig = buffer[i];
        if (sig == SIGHUP) {
            reopenLogs();
        } else if (stopping_) {
            // A second stop signal while waiting for the broker: go now.
            finished_ = true;
            QCoreApplication::exit(0);
        } else {
            shutDown();
        }
    }
}

void LoggerApp::reopenLogs() {
    for (auto& m : meters_) {
        if (m->csvPath.empty()) continue;
        onLoop(*m, [this, &m] {
            m->csv.close();
            openCsv(*m, false);
        });
    }
}

void LoggerApp::shutDown() {
    stopping_ = true;
    // A record is made whole within its tick: once the ticks stop, every file ends with its
    // last complete record, on disk when the writers have drained (below).
    bool anyMqtt = false;
    for (auto& m : meters_) {
        onLoop(*m, [&m] {
            m->channel->stop();
            m->csv.close();
            if (m->mqtt) m->mqtt->beginFinish();
        });
        anyMqtt = anyMqtt || m->mqtt;
    }
    if (anyMqtt) {
        // Events keep flowing while the broker takes the last messages, for a bounded time.
        QDeadlineTimer deadline(finishMs);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            bool drained = true;
            for (auto& m : meters_)
                if (m->mqtt) onLoop(*m, [&] { drained = drained && m->mqtt->drained(); });
            if (drained || deadline.hasExpired()) loop.quit();
        });
        poll.start();
        loop.exec();
        for (auto& m : meters_) {
            if (!m->mqtt) continue;
            onLoop(*m, [&m] {
                if (const std::size_t lost = m->mqtt->undelivered())
                    reportError("meter " + m->channel->name() + ": MQTT: " + std::to_string(lost) +
                                (lost == 1 ? " reading was" : " readings were") + " not delivered to the broker" +
                                (m->csvPath.empty() ? "" : " (they are in " + visibleText(m->csvPath) + ")"));
                m->mqtt->endFinish();
            });
        }
    }
    // Every record on its medium before the end.
    for (auto& m : meters_) onLoop(*m, [&m] { m->csv.drain(); });
    finished_ = true;
    QCoreApplication::exit(0);
}

}  // namespace vrx::logger
