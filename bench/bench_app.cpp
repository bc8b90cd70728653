// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of the whole program against the simulated meter, each printed as "@ key value"
// for scripts/bench.sh:
//
//   bench_app setups            a full fetch and a full send of the 20 setups
//   bench_app latency           from a data reply's last byte to the readout and to the log
//   bench_app hour              resident memory before and after an hour of logging
//   bench_app cpu DEVICE|- S [monitor]
//                               CPU time over S seconds polling the meter on DEVICE, or
//                               idle with no port ("-"); "monitor": with the Monitor shown,
//                               following the live samples
//   bench_app flush S           the display ticks' lateness over S seconds of logging a
//                               record a second (run with SlowSync preloaded: 2 s a sync)
//
// Everything runs on Qt's offscreen platform in a scratch working folder, with messages
// recorded instead of shown.

#include "BenchOut.h"
#include "LineRelay.h"
#include "PtyServer.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/Settings.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "channel/MeterChannel.h"
#include "monitor/Monitor.h"
#include "setups/Setup.h"
#include "setups/SetupLine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vrx::bench {
namespace {

// Runs the event loop until cond() holds or timeoutMs passes.
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maxOf(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

// A number from /proc/self/status ("VmRSS:" in kB).
double procStatus(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double n = 0;
            in >> n;
            return n;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

double residentBytes() { return procStatus("VmRSS:") * 1024.0; }
// Times the threads of this process gave up the CPU to wait (event loop wake-ups, mostly):
// Qt's pooled threads count as much as the main one, those that have ended too.
double voluntarySwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_nvcsw);
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

void pointCom1At(const std::string& device) { setenv("VRXTOOL_COM1", device.c_str(), 1); }

std::string fail(const std::string& what) {
    std::fprintf(stderr, "bench_app: %s\n", what.c_str());
    std::exit(1);
}

// --- setups ----------------------------------------------------------------------------------

// The setup editor's opening, fetch and send over `comm`, the way the main window hands the
// link to the editor.
// firstWriteAfter(t): when the program first wrote to the meter after t, if known.
void measureSetups(const char* label, MeterChannel& comm, MeterState& state,
                   const std::function<std::uint64_t()>& toMeter, const std::function<std::uint64_t()>& toProgram,
                   const std::function<double(double)>& firstWriteAfter = {}) {
    comm.openPort(1);
    comm.resetLink();
    if (!waitUntil([&] { return state.commState == commData; })) fail("the link did not come up");
    // Entering the editor: measurement traffic stops, its detectors go off, input flushed.
    comm.dataPollTimer().stop();
    comm.setMeasurementDetectorsEnabled(false);
    runFor(100);  // a data reply still on the line arrives and is dropped
    comm.flushInBuffer();

    TfrmSetup editor;
    editor.link.getSetup = [&](int n, std::string& line) { return comm.getSetup(n, line); };
    editor.link.storeSetup = [&](int index, const std::string& text) { return comm.storeSetup(index, text); };
    editor.dlgFileSave = editor.dlgFileOpen = [](QWidget*) { return QString(); };

    const std::string key = std::string("setups_") + label;
    std::uint64_t tx0 = toMeter(), rx0 = toProgram();
    double t0 = monotonicSeconds();
    editor.show();
    if (!waitUntil([&] { return editor.transferring(); }, 1000) ||
        !waitUntil([&] { return !editor.transferring(); }, 30000))
        fail("the fetch did not end");
    double t1 = monotonicSeconds();
    result(key + "_fetch_s", t1 - t0);
    // The opening delay as it came out: from show() to the first fetch command.
    if (firstWriteAfter) result(key + "_opening_s", firstWriteAfter(t0) - t0);
    result(key + "_fetch_tx", static_cast<double>(toMeter() - tx0));
    result(key + "_fetch_rx", static_cast<double>(toProgram() - rx0));

    // Every row came back: the send below stores real setups.
    if (editor.buildSetupLine(setupCount - 1).empty()) fail("setup 20 was not fetched");
    tx0 = toMeter();
    rx0 = toProgram();
    t0 = monotonicSeconds();
    editor.btnSendClick();
    t1 = monotonicSeconds();
    result(key + "_send_s", t1 - t0);
    result(key + "_send_tx", static_cast<double>(toMeter() - tx0));
    result(key + "_send_rx", static_cast<double>(toProgram() - rx0));
    editor.hide();

    // The same transfers through the link alone, as getSetup and storeSetup make them: what
    // is left between these and the editor's figures is the editor's own work per row.
    std::vector<std::string> lines(setupCount);
    t0 = monotonicSeconds();
    for (int n = 1; n <= setupCount; ++n)
        if (!comm.getSetup(n, lines[static_cast<std::size_t>(n - 1)])) fail("getSetup failed");
    t1 = monotonicSeconds();
    result(key + "_getSetup_s", t1 - t0);
    t0 = monotonicSeconds();
    for (int n = 1; n <= setupCount; ++n)
        if (!comm.storeSetup(n, lines[static_cast<std::size_t>(n - 1)])) fail("storeSetup failed");
    t1 = monotonicSeconds();
    result(key + "_storeSetup_s", t1 - t0);
    comm.closePort();
}

int runSetups() {
    std::vector<std::string> messages;
    setMessageSink([&](const std::string& text, const std::string&) { messages.push_back(text); });
    std::string error;
    {
        // The simulator paces its replies at 9600 baud; the program's commands cross the
        // pseudo-terminal at once.
        PtyServer server(PtyServer::Options{true});
        if (!server.open(error)) fail(error);
        server.start();
        pointCom1At(server.slavePath());
        MeterChannel comm;
        comm.core().stopTicks();
        MeterState& state = comm.state();
        auto sent = [&] { return server.withSim([](MeterSim& m) { return std::uint64_t(m.receivedLog().size()); }); };
        // What the simulator answered: a fetch reply per setup fetched, "SOK" CR per store.
        auto answered = [&] {
            return server.withSim([](MeterSim& m) {
                std::uint64_t bytes = 0;
                const auto& c = m.counters();
                for (int n = 1; n <= std::min(c.fetches, MeterSim::setupCount); ++n)
                    bytes += 5 + std::to_string(n).size() + 1 + m.setupLine(n).size() + 1;
                return bytes + static_cast<std::uint64_t>(c.stores) * 4;
            });
        };
        measureSetups("paced", comm, state, sent, answered);
        server.stop();
    }
    {
        // Through the line model: both directions at 9600 baud, the simulator unpaced behind.
        PtyServer server(PtyServer::Options{false});
        if (!server.open(error)) fail(error);
        server.start();
        LineRelay line;
        if (!line.start(server.slavePath(), error)) fail(error);
        pointCom1At(line.programDevice());
        MeterChannel comm;
        comm.core().stopTicks();
        MeterState& state = comm.state();
        measureSetups(
            "line", comm, state, [&] { return line.bytesToMeter(); }, [&] { return line.bytesToProgram(); },
            [&](double t) {
                const auto writes = line.programWrites();
                const auto next = std::upper_bound(writes.begin(), writes.end(), t);
                return next == writes.end() ? t - 1 : *next;
            });
        line.stop();
        server.stop();
    }
    for (const auto& m : messages) std::fprintf(stderr, "message: %s\n", m.c_str());
    return 0;
}

// --- reading to readout and to the log record ---------------------------------------------

// The forward value of a data reply line ("D", a flag, forward, ",", reflected).
bool fwdOfDataLine(const std::string& line, double& value) {
    if (line.size() < 3 || (line[0] != 'D' && line[0] != 'd')) return false;
    const auto comma = line.find(',', 2);
    const char* first = line.data() + 2;
    const char* last = line.data() + (comma == std::string::npos ? line.size() : comma);
    return std::from_chars(first, last, value).ec == std::errc{};
}

std::size_t fileSize(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

void recordMessages(std::vector<std::string>& messages) {
    setMessageSink([&messages](const std::string& text, const std::string&) { messages.push_back(text); });
}

int runLatency() {
    std::vector<std::string> messages;
    recordMessages(messages);
    std::string error;
    PtyServer server(PtyServer::Options{false});
    if (!server.open(error)) fail(error);
    server.start();
    LineRelay line;
    if (!line.start(server.slavePath(), error)) fail(error);
    pointCom1At(line.programDevice());

    createForms();
    frmMain->logControl.setFrequency(7, 0);  // 60 a minute: a record every second tick
    frmMain->Active1Click();
    if (!frmMain->logControl.logActive) fail("logging did not start");

    std::vector<double> readout, record;
    bool collecting = false;
    double lastShown = -1;
    std::size_t lastLogSize = fileSize("vrx.log");
    // Runs after the window's own tick handler (connected later): the panel and the log are
    // up to date with the reading the link holds now.
    QObject::connect(frmMain->displayTimer, &QTimer::timeout, [&] {
        const double now = monotonicSeconds();
        const double fwd = frmComm->readings().fwdReading;
        double at = -1;
        const auto lines = line.delivered();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            double v = 0;
            if (fwdOfDataLine(it->line, v) && v == fwd) {
                at = it->at;
                break;
            }
        }
        const std::size_t logSize = fileSize("vrx.log");
        const bool wrote = logSize > lastLogSize;
        lastLogSize = logSize;
        if (!collecting || at < 0) return;
        if (fwd != lastShown) readout.push_back(now - at);
        if (wrote) record.push_back(now - at);
        lastShown = fwd;
    });

    // The display tick and the poll timer each keep their own 500 ms; how the two fall
    // against each other is set when the link comes up. Several link-ups at random moments
    // sample that phase.
    std::mt19937 rng(4689);
    const int rounds = 16;
    for (int round = 0; round < rounds; ++round) {
        runFor(static_cast<int>(rng() % 500));
        frmMain->COM11Click();
        if (!waitUntil([&] { return frmMain->meter.commState == commData; })) fail("the link did not come up");
        // Steady polling only: right after link-up the reply to a second "I" (resetLink's and
        // the display tick's both get one) makes the link read the configuration again, which
        // holds the next reading back by one poll, once.
        runFor(1500);
        collecting = true;
        runFor(2000);
        collecting = false;
        lastShown = -1;
        frmMain->COM11Click();
    }
    frmMain->Active1Click();
    result("latency_readout_ms", median(readout) * 1000);
    result("latency_readout_max_ms", maxOf(readout) * 1000);
    result("latency_readout_min_ms", readout.empty() ? -1 : *std::min_element(readout.begin(), readout.end()) * 1000);
    result("latency_readout_samples", static_cast<double>(readout.size()));
    result("latency_record_ms", median(record) * 1000);
    result("latency_record_max_ms", maxOf(record) * 1000);
    result("latency_record_samples", static_cast<double>(record.size()));
    destroyForms();
    line.stop();
    server.stop();
    return 0;
}

// --- an hour of logging ---------------------------------------------------------------------

// Handles events until cond() holds, sleeping in between (bounded).
bool pumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    QTimer wake;  // no wait longer than this, even with nothing to do
    wake.start(20);
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The program's windows on COM1 to the (unpaced) simulator of `server`, the link up and
// logging on at the fastest rate, a record a second.
void startLogging(PtyServer& server) {
    std::string error;
    if (!server.open(error)) fail(error);
    server.start();
    pointCom1At(server.slavePath());
    createForms();
    frmMain->logControl.setFrequency(7, 0);
    frmMain->COM11Click();
    if (!waitUntil([&] { return frmMain->meter.commState == commData; })) fail("the link did not come up");
    frmMain->Active1Click();
    if (!frmMain->logControl.logActive) fail("logging did not start");
}

int runHour() {
    std::vector<std::string> messages;
    recordMessages(messages);
    PtyServer server(PtyServer::Options{false});
    startLogging(server);
    runFor(1500);
    const double before = residentBytes();
    // The display timer's ticks are driven here, 7200 of them (an hour at 500 ms), each after
    // a fresh data reply, so an hour of readings, readouts and records goes by in seconds.
    frmMain->displayTimer->stop();
    const double t0 = monotonicSeconds();
    const int ticks = 7200;
    for (int i = 0; i < ticks; ++i) {
        const double fwd = 10.0 + 0.001 * i;
        char reply[64];
        std::snprintf(reply, sizeof reply, "D %.3f,%.4f\r\n", fwd, fwd / 100.0);
        const std::int64_t now = server.nowMs();
        // The meter's own replies to the poll carry the same reading.
        server.withSim([&](MeterSim& m) {
            m.setReadings(fwd, fwd / 100.0);
            m.inject(reply, now);
        });
        if (!pumpUntil([&] { return std::abs(frmComm->readings().fwdReading - fwd) < 1e-9; }))
            fail("a data reply was not handled: " + std::to_string(i) + " " +
                 std::to_string(frmComm->readings().fwdReading) + " state " + std::to_string(frmMain->meter.commState));
        frmMain->displayTimerTimer();
    }
    const double elapsed = monotonicSeconds() - t0;
    frmMain->displayTimer->start();
    runFor(500);
    const double after = residentBytes();
    frmMain->Active1Click();
    std::ifstream log("vrx.log");
    std::string text;
    int lines = 0;
    while (std::getline(log, text)) ++lines;
    result("rss_hour_before_bytes", before);
    result("rss_hour_after_bytes", after);
    result("hour_records", lines - 1);
    result("hour_ticks", ticks);
    result("hour_wall_s", elapsed);
    destroyForms();
    server.stop();
    return 0;
}

// --- CPU use ---------------------------------------------------------------------------------

int runCpu(const std::string& device, int seconds, bool monitor) {
    std::vector<std::string> messages;
    recordMessages(messages);
    createForms();
    const bool polling = device != "-";
    if (polling) {
        pointCom1At(device);
        frmMain->COM11Click();
        if (!waitUntil([&] { return frmMain->meter.commState == commData; })) fail("the link did not come up");
    }
    if (monitor) {
        // As a user opens it: shown at its own size, following the 10 min span.
        showMonitor();
        frmMonitor->resize(1300, 800);
    }
    runFor(monitor ? 3000 : 1000);
    const double c0 = cpuSeconds(), w0 = monotonicSeconds(), s0 = voluntarySwitches();
    runFor(seconds * 1000);
    const double c1 = cpuSeconds(), w1 = monotonicSeconds(), s1 = voluntarySwitches();
    const std::string key = monitor ? "cpu_monitor" : polling ? "cpu_poll" : "cpu_idle";
    result(key + "_pct", 100.0 * (c1 - c0) / (w1 - w0));
    result(key + "_wakeups_per_s", (s1 - s0) / (w1 - w0));
    result(key + "_s", w1 - w0);
    if (polling && frmMain->meter.commState != commData) fail("the link was lost while measuring");
    destroyForms();
    return 0;
}

// --- ticks while the medium is slow -----------------------------------------------------

int runFlush(int seconds) {
    std::vector<std::string> messages;
    recordMessages(messages);
    PtyServer server(PtyServer::Options{false});
    startLogging(server);  // a record a second, each sync 2 s
    runFor(1000);
    // Every tick's start; a tick held up by a sync starts late, and so does the one after.
    std::vector<double> at;
    QObject::connect(frmMain->displayTimer, &QTimer::timeout, [&] { at.push_back(monotonicSeconds()); });
    runFor(seconds * 1000);
    std::vector<double> late;
    for (std::size_t i = 1; i < at.size(); ++i) late.push_back(std::max(0.0, (at[i] - at[i - 1]) * 1000 - 500));
    result("flush_tick_late_median_ms", median(late));
    result("flush_tick_late_max_ms", maxOf(late));
    result("flush_ticks", static_cast<double>(at.size()));
    result("flush_expected_ticks", seconds * 2.0);
    const double t0 = monotonicSeconds();
    destroyForms();  // switches logging off and drains the queue first
    result("flush_drain_s", monotonicSeconds() - t0);
    server.stop();
    for (const auto& m : messages) std::fprintf(stderr, "message: %s\n", m.c_str());
    return 0;
}

}  // namespace
// --- a settings change, as the window's thread sees it ------------------------------------

// The time a change holds the caller, for a settings file of a few lines and one just under
// the size taken as damaged: written in place (QSettings made, set, synced, as every change
// was written before) and handed to the settings' writer (as now), side by side. Medians.
int runSettings(int rounds) {
    char folder[] = "/tmp/vrx-bench-settings-XXXXXX";
    if (!mkdtemp(folder)) fail("no settings folder");
    qputenv("XDG_CONFIG_HOME", folder);
    const std::string dir = std::string(folder) + "/VRXTool";
    mkdir(dir.c_str(), 0700);
    const std::string file = dir + "/VRXTool.conf";
    for (const bool big : {false, true}) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "[Comm]\nLastPort=1\nOpenLastPortAtStart=true\n[Display]\nFwdUnit=2\nRflUnit=3\n";
            if (big) {
                out << "[Pad]\n";
                for (int i = 0; out.tellp() < vrx::maxSettingsFileBytes - 200; ++i)
                    out << "k" << i << "=" << std::string(100, 'x') << "\n";
            }
        }
        std::vector<double> inPlace, handedOver;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            vrx::programSettings().setValue(QStringLiteral("Comm/LastPort"), i % 4 + 1);
            inPlace.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            t.restart();
            vrx::saveLastPort(i % 4 + 1);
            handedOver.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            vrx::waitForSettingsWrites();
        }
        const std::string size = big ? "1mib" : "small";
        result("settings_write_in_place_" + size + "_ms", median(inPlace));
        result("settings_write_handed_over_" + size + "_ms", median(handedOver));
    }
    std::remove(file.c_str());
    rmdir(dir.c_str());
    rmdir(folder);
    return 0;
}

}  // namespace vrx::bench

int main(int argc, char** argv) {
    using namespace vrx::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) fail("usage: bench_app setups|latency|hour|cpu DEVICE|- SECONDS|flush S|settings N");
    const std::string what = argv[1];
    // A scratch folder: the log file goes to the working folder.
    char scratch[] = "/tmp/vrx-bench-XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) fail("no scratch folder");
    vrx::Application app(argc, argv);
    int code = 1;
    if (what == "setups")
        code = runSetups();
    else if (what == "latency")
        code = runLatency();
    else if (what == "hour")
        code = runHour();
    else if (what == "cpu" && argc >= 4)
        code = runCpu(argv[2], std::atoi(argv[3]), argc >= 5 && std::strcmp(argv[4], "monitor") == 0);
    else if (what == "flush" && argc >= 3)
        code = runFlush(std::atoi(argv[2]));
    else if (what == "settings")
        code = runSettings(argc > 2 ? std::atoi(argv[2]) : 50);
    else
        fail("unknown figure " + what);
    std::remove("vrx.log");
    rmdir(scratch);
    return code;
}
