// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// On demand only (scripts/reconnect-cpu.sh): the program's CPU time while it waits for a
// lost port to come back, so that waiting is seen not to spin. The simulator runs as a
// process of its own (vrx-sim, unplugged through its control FIFO), so the figures are the
// program's alone.
//
//   reconnect_cpu [SECONDS]     each wait lasts SECONDS (30 unless given)

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/Forms.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "channel/MeterChannel.h"
#include "support/PortReservation.h"

namespace {

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

bool waitFor(const std::function<bool()>& cond, int ms) { return QTest::qWaitFor(cond, ms); }

std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString());
    std::string s;
    std::getline(in, s);
    return s;
}

void measure(const char* what, int seconds) {
    const double before = cpuSeconds();
    QTest::qWait(seconds * 1000);
    const double used = cpuSeconds() - before;
    std::printf("%-44s %7.1f ms CPU in %d s = %.3f %% of one core (%d attempts)\n", what, used * 1000, seconds,
                100.0 * used / seconds, vrx::frmComm->reconnectPolicy().attempts());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    vrx::setMessageSink(
        [](const std::string& text, const std::string&) { std::fprintf(stderr, "message: %s\n", text.c_str()); });

    const QString pathFile = dir.filePath(QStringLiteral("path"));
    const QString control = dir.filePath(QStringLiteral("control"));
    QProcess sim;
    sim.start(QStringLiteral(VRX_SIM_PROGRAM), {QStringLiteral("--no-pace"), QStringLiteral("--path-file"), pathFile,
                                                QStringLiteral("--control"), control});
    if (!sim.waitForStarted() || !waitFor([&] { return QFile::exists(pathFile) && QFile::exists(control); }, 10000)) {
        std::fprintf(stderr, "vrx-sim did not start\n");
        return 1;
    }
    qputenv("VRXTOOL_COM1", QByteArray::fromStdString(readFile(pathFile)));

    vrx::createForms();
    vrx::frmMain->ReconnectAutomatically1->trigger();
    vrx::frmMain->COM11->trigger();
    if (!waitFor([] { return vrx::frmMain->meter.commState == vrx::commData; }, 15000)) {
        std::fprintf(stderr, "no link to the simulator\n");
        return 1;
    }
    measure("linked, polling (for comparison)", seconds);

    { std::ofstream(control.toStdString()) << "unplug\n"; }
    if (!waitFor([] { return vrx::frmComm->isReconnecting(); }, 10000)) {
        std::fprintf(stderr, "the unplug was not seen\n");
        return 1;
    }
    measure("serial device unplugged, looked for 1/s", seconds);

    // A network meter whose proxy is down: nothing listens at the address.
    const vrx::test::PortReservation nobodyListens;
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(nobodyListens.port());
    vrx::frmComm->retryAddress(address);
    measure("network proxy down, backoff 1 s to 30 s", seconds);

    vrx::destroyForms();
    sim.terminate();
    sim.waitForFinished();
    return 0;
}
