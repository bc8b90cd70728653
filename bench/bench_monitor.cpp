// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor's costs: drawing a 24 h span, a live tick, appending a sample, a range's
// statistics (Google Benchmark); opening a week-long log in the window ("weeklog": time and
// peak memory) and a week of recording ("week": the memory it holds, summarised and with every
// sample kept), printed as "@ key value" for scripts/bench.sh.
#include <benchmark/benchmark.h>

#include "BenchOut.h"
#include "base/LogFile.h"
#include "display/Samples.h"
#include "logging/LogRecord.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace vrx::bench {
namespace {

constexpr std::int64_t startMs = 1'798'000'000'000;

StoreSample sampleAt(std::uint64_t i, std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    StoreSample s;
    s.utcMs = startMs + static_cast<std::int64_t>(i) * 500;
    s.flags = sampleData | sampleHasFwd | sampleHasRfl;
    const float fwd = 50.0f + 5.0f * std::sin(static_cast<float>(i) * 1e-3f) + noise(rng);
    const float rfl = 0.75f + noise(rng) * 0.1f;
    s.values = {fwd, 47.0f, rfl, 28.7f, 98.5f, 0.12f, 1.27f, -18.4f};
    return s;
}

// 24 h at two samples a second in a tab shown offscreen, its plotting area 1000 px wide, all
// of it visible.
struct DayOnScreen {
    TrendData data{SampleStore::defaultCapacity};
    TrendView view{data, false};
    DayOnScreen() {
        std::mt19937 rng(1);
        for (std::uint64_t i = 0; i < 172'800; ++i) data.add(sampleAt(i, rng));
        view.resize(1700, 700);
        view.show();
        QCoreApplication::processEvents();
        view.plot->setFixedWidth(view.plot->width() + 1000 - view.plot->axisRect()->width());
        QCoreApplication::processEvents();
        view.fitAll();
    }
};

void BM_MonitorRedraw24h(benchmark::State& state) {
    DayOnScreen day;
    TrendView& view = day.view;
    for (auto _ : state) view.refresh();
    state.counters["px"] = view.plot->axisRect()->width();
    state.counters["points"] = static_cast<double>(view.pointsDrawn(0) + view.pointsDrawn(1) + view.pointsDrawn(2));
}
BENCHMARK(BM_MonitorRedraw24h)->Unit(benchmark::kMillisecond);

// A live tab as the Monitor opens on it, following the newest sample at the 10 min span: at
// every tick a sample unlike the last, so that the chart and most cells of both tables change,
// and everything that changed painted.
void BM_MonitorLiveTick(benchmark::State& state) {
    TrendData data{SampleStore::defaultCapacity};
    TrendView view{data, true};
    std::mt19937 rng(4);
    std::uint64_t n = 0;
    for (; n < 1200; ++n) data.add(sampleAt(n, rng));
    view.resize(1300, 700);
    view.show();
    view.samplesAdded();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        data.add(sampleAt(n++, rng));
        view.samplesAdded();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MonitorLiveTick)->Unit(benchmark::kMicrosecond);

void BM_MonitorReplotOnly(benchmark::State& state) {
    // The chart's own part of the redraw.
    DayOnScreen day;
    for (auto _ : state) day.view.plot->replot();
}
BENCHMARK(BM_MonitorReplotOnly)->Unit(benchmark::kMillisecond);

// The store's part of it: the points of the three traces for 1000 px.
void BM_MonitorDrawPoints24h(benchmark::State& state) {
    SampleStore store;
    std::mt19937 rng(1);
    for (std::uint64_t i = 0; i < 172'800; ++i) store.append(sampleAt(i, rng));
    std::vector<SampleStore::Point> points, over;
    const std::int64_t to = store.timeAt(store.endIndex() - 1);
    for (auto _ : state)
        for (Channel c : {chFwdPower, chRflPower, chVswr}) store.drawPoints(startMs, to, 1000, c, points, &over);
}
BENCHMARK(BM_MonitorDrawPoints24h)->Unit(benchmark::kMillisecond);

void BM_MonitorAppend(benchmark::State& state) {
    // A full store as the Monitor records: every append also drops the oldest when a block
    // fills, and leaves only its summary to a block that grew older than a day.
    static TrendData data(SampleStore::defaultCapacity, MonitorSession::detailMs);
    static std::mt19937 rng(2);
    static std::uint64_t n = 0;
    while (n < SampleStore::defaultCapacity) data.add(sampleAt(n++, rng));
    const StoreSample s = sampleAt(n, rng);
    for (auto _ : state) {
        StoreSample x = s;
        x.utcMs = startMs + static_cast<std::int64_t>(n++) * 500;
        data.add(x);
    }
}
BENCHMARK(BM_MonitorAppend)->Unit(benchmark::kMicrosecond);

void BM_MonitorRangeQuery(benchmark::State& state) {
    static SampleStore store;
    std::mt19937 rng(3);
    while (store.size() < SampleStore::defaultCapacity) store.append(sampleAt(store.endIndex(), rng));
    std::uniform_int_distribution<std::uint64_t> pick(store.firstIndex(), store.endIndex());
    for (auto _ : state) {
        std::uint64_t a = pick(rng), b = pick(rng);
        if (a > b) std::swap(a, b);
        benchmark::DoNotOptimize(store.summarize(a, b));
    }
}
BENCHMARK(BM_MonitorRangeQuery)->Unit(benchmark::kMicrosecond);

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// A week of recording at two samples a second, as the Monitor records (the newest day whole,
// summaries beyond) and with every sample kept (as it recorded before), each in a process of
// its own: the bytes the store holds, the growth of resident memory, and the time an append
// takes on average over the week.
int week() {
    struct Mode {
        const char* key;
        std::int64_t detailMs;
    };
    for (const Mode m : {Mode{"every", SampleStore::everySample}, Mode{"day", MonitorSession::detailMs}}) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            const long before = statusKb("VmRSS:");
            TrendData data(SampleStore::defaultCapacity, m.detailMs);
            std::mt19937 rng(5);
            const std::uint64_t n = 7u * 24u * 3600u * 2u;
            const double t0 = monotonicSeconds();
            for (std::uint64_t i = 0; i < n; ++i) data.add(sampleAt(i, rng));
            const double seconds = monotonicSeconds() - t0;
            const long after = statusKb("VmRSS:");
            const std::string key = std::string("monitor_week_") + m.key;
            result(key + "_bytes", static_cast<double>(data.store.bytesHeld()));
            result(key + "_rss_bytes", static_cast<double>(after - before) * 1024.0);
            result(key + "_append_ns", seconds / static_cast<double>(n) * 1e9);
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}

// A week at one record a second, written by the logging code, opened in the Monitor window.
int weekLog() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vrx-bench-week-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "week.log").string();
    {
        LogFile file;
        if (!file.openLogFile(path)) return 1;
        RegionalSettings regional;
        MeterState meter;
        meter.commState = commData;
        meter.fwdFullScale = 100;
        meter.rflFullScale = 10;
        meter.features = 3;
        meter.setDynRange(50);
        std::string all;
        for (int i = 0; i < 604'800; ++i) {
            LinkReadings r;
            r.fwdReading = 50 + 5 * std::sin(i * 1e-3);
            r.rflReading = 0.75 + 0.01 * std::cos(i * 7e-3);
            const std::int64_t ms = startMs + i * 1000LL;
            all += logRecord(makeSample({ms, localDateTimeAt(ms)}, meter, r), regional);
            all += "\r\n";
        }
        file.closeLogFile();
        std::ofstream(path, std::ios::app | std::ios::binary) << all;
    }
    MonitorSession session;
    TfrmMonitor monitor(session);
    monitor.resize(1300, 800);
    monitor.show();
    QCoreApplication::processEvents();
    const long rssBefore = statusKb("VmRSS:");
    // Peak resident memory from here on (Linux: writing 5 to clear_refs resets VmHWM).
    std::ofstream("/proc/self/clear_refs") << "5";
    QElapsedTimer t;
    t.start();
    monitor.openLogFile(QString::fromStdString(path));
    while (monitor.loadingLog()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const long peak = statusKb("VmHWM:");
    result("monitor_weeklog_s", seconds);
    result("monitor_weeklog_lines", 604'800);
    if (monitor.tabs->count() == 2)
        result("monitor_weeklog_records", static_cast<double>(monitor.viewAt(1)->trendData()->store.size()));
    result("monitor_weeklog_peak_bytes", static_cast<double>(peak - rssBefore) * 1024.0);
    result("monitor_weeklog_file_bytes", static_cast<double>(std::filesystem::file_size(path)));
    std::filesystem::remove_all(dir);
    return monitor.tabs->count() == 2 ? 0 : 1;
}

}  // namespace
}  // namespace vrx::bench

int main(int argc, char** argv) {
    // Plain C++, in processes of its own: before any thread of Qt's.
    if (argc > 1 && std::strcmp(argv[1], "week") == 0) return vrx::bench::week();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "weeklog") == 0) return vrx::bench::weekLog();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
