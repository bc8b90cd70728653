// Figures of the whole program against the simulated meter, each printed as "@ key value"
// for scripts/bench.sh:
//
//   bench_app setups            a full fetch and a full send of the 20 setups
//   bench_app latency           from a data reply's last byte to the readout and to the log
//   bench_app startup T0 [bare] start-up to the main window painted (T0: the parent's
//                               monotonic seconds when it started this process)
//   bench_app hour              resident memory before and after an hour of logging
//   bench_app cpu DEVICE|- S    CPU time over S seconds polling the meter on DEVICE, or
//                               idle with no port ("-")
//
// Everything runs on Qt's offscreen platform in a scratch working folder, with messages
// recorded instead of shown.

#include "BenchOut.h"
#include "LineRelay.h"
#include "PtyServer.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/Messages.h"
#include "app/Ui.h"
#include "link/Comm.h"
#include "setups/Setup.h"
#include "setups/SetupLine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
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

// Resident set size in bytes.
double residentBytes() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb * 1024.0;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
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
void measureSetups(const char* label, TfrmComm& comm, MeterState& state,
                   const std::function<std::uint64_t()>& toMeter, const std::function<std::uint64_t()>& toProgram) {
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
        MeterState state;
        TfrmComm comm(state);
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
        MeterState state;
        TfrmComm comm(state);
        measureSetups("line", comm, state, [&] { return line.bytesToMeter(); }, [&] { return line.bytesToProgram(); });
        line.stop();
        server.stop();
    }
    for (const auto& m : messages) std::fprintf(stderr, "message: %s\n", m.c_str());
    return 0;
}

}  // namespace
}  // namespace vrx::bench

int main(int argc, char** argv) {
    using namespace vrx::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) fail("usage: bench_app setups|latency|startup|hour|cpu ...");
    const std::string what = argv[1];
    vrx::Application app(argc, argv);
    if (what == "setups") return runSetups();
    fail("unknown figure " + what);
}
