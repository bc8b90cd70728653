// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded by bench_startup into the program and into the reference alike: once the
// application object exists it watches for the first paint of a main window, prints the
// seconds since VRX_STARTUP_T0 (monotonic, set by the launcher before it forked) and, a second
// later, the resident memory, then ends the process.
#include "BenchOut.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

double residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
    return 0;
}

class FirstPaint : public QObject {
public:
    FirstPaint(double t0, std::string key, QObject* parent) : QObject(parent), t0_(t0), key_(std::move(key)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(watched)) {
            seen_ = true;
            vrx::bench::result("startup_" + key_ + "_s", vrx::bench::monotonicSeconds() - t0_);
            QTimer::singleShot(1000, this, [this] {
                vrx::bench::result("rss_start_" + key_ + "_bytes", residentBytes());
                // Nothing of the way out is measured, and nothing in it may wait.
                _exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    double t0_;
    std::string key_;
    bool seen_ = false;
};

void watchForTheMainWindow() {
    const char* t0 = std::getenv("VRX_STARTUP_T0");
    const char* key = std::getenv("VRX_STARTUP_KEY");
    if (!t0 || !key) return;
    unsetenv("LD_PRELOAD");  // not into what the program itself starts
    QCoreApplication::instance()->installEventFilter(new FirstPaint(std::atof(t0), key, QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheMainWindow)
