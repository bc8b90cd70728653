// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a benchmark (LD_PRELOAD) to stand for a slow medium: every fdatasync and
// fsync first sleeps VRX_SLOW_SYNC_MS milliseconds (default 2000), then syncs.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

void slowDown() {
    const char* text = std::getenv("VRX_SLOW_SYNC_MS");
    const long ms = text ? std::atol(text) : 2000;
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

using SyncCall = int (*)(int);

SyncCall next(const char* name) { return reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fdatasync(int fd) {
    static const SyncCall real = next("fdatasync");
    slowDown();
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const SyncCall real = next("fsync");
    slowDown();
    return real(fd);
}
