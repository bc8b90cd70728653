// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of one display tick in the data state: the display cycle bringing the model up to
// date from a new reading, and the panel view writing the changed texts into its labels
// ("panel"), then the event loop painting them ("paint").
//
//     bench_tick MODE N       MODE: logic | panel | paint
//
// Prints the median time of one tick over batches of N ticks. Under
//     valgrind --tool=callgrind --collect-atstart=no --toggle-collect=vrx::bench::tickBatch*
// only the batches are counted, so the instruction count divided by the ticks run gives the
// instructions of one tick, whatever the load of the machine.

#include "BenchOut.h"
#include "display/DisplayCycle.h"
#include "display/PanelView.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vrx::bench {

enum class Mode { logic, panel, paint };

// A meter as the simulator configures it: forward and reflected power, 100 W sensor.
MeterState dataState() {
    MeterState s;
    s.commState = commData;
    s.fwdFullScale = 100.0f;
    s.fwdRflRatio = 10.0f;
    s.rflFullScale = 10.0f;
    s.features = 195;
    s.elemType = 1;
    s.measType = 1;
    s.setupNum = 1;
    s.setDynRange(30.0);
    return s;
}

// Readings that move every tick, as a live meter's do, so every tick has texts to change.
LinkReadings reading(long i) {
    LinkReadings r;
    r.fwdReading = 50.0 + 20.0 * std::sin(static_cast<double>(i) * 0.37);
    r.rflReading = 0.5 + 0.2 * std::cos(static_cast<double>(i) * 0.23);
    r.linked = true;
    return r;
}

inline void runTicks(DisplayCycle& cycle, PanelView* view, Mode mode, long first, long n) {
    for (long i = first; i < first + n; ++i) {
        cycle.displayTimerTimer(reading(i));
        if (view) view->render(cycle.model());
        if (mode == Mode::paint) QCoreApplication::processEvents();
    }
}

// Kept out of line so that callgrind counts exactly the measured ticks, not the warm-up.
__attribute__((noinline)) void warmUp(DisplayCycle& cycle, PanelView* view, Mode mode, long n) {
    runTicks(cycle, view, mode, 0, n);
}
__attribute__((noinline)) void tickBatch(DisplayCycle& cycle, PanelView* view, Mode mode, long first, long n) {
    runTicks(cycle, view, mode, first, n);
}

}  // namespace vrx::bench

int main(int argc, char** argv) {
    using namespace vrx;
    using namespace vrx::bench;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s logic|panel|paint N\n", argv[0]);
        return 2;
    }
    const Mode mode = std::strcmp(argv[1], "logic") == 0   ? Mode::logic
                      : std::strcmp(argv[1], "panel") == 0 ? Mode::panel
                                                           : Mode::paint;
    const long n = std::max(1L, std::atol(argv[2]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const MeterState state = dataState();
    const RegionalSettings regional;
    DisplayCycle cycle(state, regional);
    QWidget window;
    window.resize(419, 430);
    PanelView* view = nullptr;
    PanelView panel(&window, cycle.model());
    if (mode != Mode::logic) view = &panel;
    if (mode == Mode::paint) {
        window.show();
        QCoreApplication::processEvents();
    }

    // Warm up: the first ticks enter the data state and fill the glyph caches.
    warmUp(cycle, view, mode, 20);
    std::vector<double> perTick;
    long next = 20;
    for (int batch = 0; batch < 9; ++batch) {
        const auto t0 = std::chrono::steady_clock::now();
        tickBatch(cycle, view, mode, next, n);
        const auto t1 = std::chrono::steady_clock::now();
        next += n;
        perTick.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(n));
    }
    std::sort(perTick.begin(), perTick.end());
    result(std::string("tick_us_") + argv[1], perTick[perTick.size() / 2]);
    result(std::string("tick_count_") + argv[1], static_cast<double>(next - 20));
    return 0;
}
