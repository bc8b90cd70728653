// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Soak against the simulator: the program's windows as main() builds them, linked over the
// real QSerialPort to the simulated meter on a pseudo-terminal paced at 9600 baud, logging 60
// records a minute for VRX_SOAK_MINUTES real minutes (10 by default) while a random fault is
// switched on every few seconds: silence, noise, split, late and doubled replies, no sensor,
// a changed configuration, and now and then the cable pulled and put back (the user then
// picks COM1 again). Every data tick that was due a record must have added exactly one, the
// log must hold only whole records, and memory must stay flat. Run by scripts/soak.sh.

#include "../logging/LogTestFiles.h"
#include "../support/SampleWatch.h"
#include "FaultSupport.h"
#include "SimHarness.h"

#include <QAction>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

TEST(SoakSimulator, TenMinutesOfRandomFaults) {
    const char* env = std::getenv("VRX_SOAK_MINUTES");
    const double minutes = env && *env ? std::atof(env) : 10.0;
    MessageRecorder recorder;
    SimHarness sim(SimHarness::Options{true, 1});
    sim.withSim([](MeterSim& m) { m.seedNoise(4689); });
    test::ScratchFolder dir;
    const std::string path = dir.file("vrx.log");

    createForms();
    struct Destroy {
        ~Destroy() { destroyForms(); }
    } destroy;
    frmMain->regional = RegionalSettings{};
    frmMain->chooseLogFile = [path] { return std::optional<std::string>(path); };
    frmMain->LogFile1->trigger();
    frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
    frmMain->Frequency1->trigger();

    long dataTicks = 0, due = 0, missed = 0;
    // Between the display cycle and the log, to see each data sample's effect on the file.
    frmMain->displayCycle.samples.unsubscribe(frmMain->logControl);
    test::SampleWatch logTick(frmMain->displayCycle.samples, [&](const MeterSample& sample) {
        if (sample.commState != commData) return;
        const bool isDue = frmMain->logControl.logActive && dataTicks % 2 == 0;
        const auto before = std::filesystem::file_size(path);
        frmMain->logControl.onSample(sample);
        frmMain->logControl.drainLog();  // the writer's thread has put the record on the medium
        ++dataTicks;
        if (isDue) {
            ++due;
            if (std::filesystem::file_size(path) <= before) ++missed;
        }
    });

    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 10000));
    frmMain->Active1->trigger();
    ASSERT_TRUE(frmMain->logControl.logActive);

    std::mt19937 rng(20261221);
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = static_cast<qint64>(minutes * 60'000);
    std::vector<long> rssByMinute;
    int unplugs = 0, faults = 0, notBack = 0;
    qint64 nextMinute = 0;
    while (clock.elapsed() < endMs) {
        if (clock.elapsed() >= nextMinute) {
            rssByMinute.push_back(e2e::residentKb());
            nextMinute += 60'000;
        }
        const int kind = static_cast<int>(rng() % 10);
        ++faults;
        if (kind == 9) {
            // The cable pulled and put back; the user picks COM1 again.
            ++unplugs;
            sim.unplug();
            EXPECT_TRUE(waitUntil([] { return !frmComm->isOpen(); }, 2000));
            EXPECT_TRUE(sim.replug());
            frmMain->COM11->trigger();
            EXPECT_TRUE(frmComm->isOpen());
        } else {
            sim.setFaults([&](MeterSim::Faults& f) {
                f = MeterSim::Faults{};
                switch (kind) {
                    case 0: f.silent = true; break;
                    case 1:
                        f.noiseBytes = 30;
                        f.noiseAnyByte = true;
                        break;
                    case 2:
                        f.splitBytes = true;
                        f.splitGapMs = 3;
                        break;
                    case 3: f.lateMs = 700; break;
                    case 4: f.duplicate = true; break;
                    case 5: f.noSensor = true; break;
                    case 6: f.bangInData = true; break;
                    default: break;
                }
            });
            if (kind == 6) sim.withSim([&](MeterSim& m) { m.setConfig("DynRange", std::to_string(20 + rng() % 20)); });
        }
        e2e::keepRunning(2000 + static_cast<int>(rng() % 4000));
        sim.setFaults([](MeterSim::Faults& f) { f = MeterSim::Faults{}; });
        // Back to a clean line until the link is up again (bounded).
        if (!waitUntil([] { return frmMain->meter.commState == commData; }, 10000)) {
            ++notBack;
            std::printf("simulator: %.1f s: fault %d, link not back 10 s later (commState %d, port %s)\n",
                        static_cast<double>(clock.elapsed()) / 1000.0, kind, int(frmMain->meter.commState),
                        frmComm->isOpen() ? "open" : "closed");
        }
        e2e::keepRunning(1000);
    }
    frmMain->Active1->trigger();
    rssByMinute.push_back(e2e::residentKb());

    std::string tail;
    const auto lines = e2e::crlfLines(test::readWhole(path), &tail);
    std::printf("simulator: %.1f real minutes, %d faults (%d unplugs), %zu messages\n", minutes, faults, unplugs,
                recorder.messages().size());
    std::printf("simulator: %ld data ticks, %ld records due, %zu records in the log, %ld missed\n", dataTicks, due,
                lines.empty() ? std::size_t{0} : lines.size() - 1, missed);
    std::printf("simulator: %d times the link was not back 10 s after a fault ended\n", notBack);
    std::printf("simulator: resident KiB by minute:");
    for (long kb : rssByMinute) std::printf(" %ld", kb);
    std::printf("\n");

    EXPECT_EQ(missed, 0);
    EXPECT_EQ(notBack, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(static_cast<long>(lines.size()) - 1, due);
    EXPECT_EQ(tail, "");
    for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(e2e::fieldCount(lines[i]), 10u) << lines[i];
    // Every message is the report of a pulled cable (one per pull) or the start prompt.
    for (const auto& m : recorder.messages())
        EXPECT_TRUE(m.caption == "Serial Port Lost" || m.caption == "Select Serial Port")
            << m.caption << ": " << m.text;
    EXPECT_LE(e2e::countCaption(recorder, "Serial Port Lost"), unplugs);
    if (e2e::residentMemoryMeaningful && rssByMinute.size() >= 3) {
        EXPECT_LT(rssByMinute.back() - rssByMinute[1], 8 * 1024) << "KiB grown after the first minute";
    }
}

}  // namespace
}  // namespace vrx
