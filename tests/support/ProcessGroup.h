// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The processes of one process group, found by its id in /proc: those still alive, not the
// zombies an init that does not reap would leave behind.

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

namespace vrx::test {

inline int livingInGroup(pid_t group) {
    int n = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (const dirent* d = ::readdir(proc)) {
        if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/") + d->d_name + "/stat";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char buf[1024] = {};
        const std::size_t got = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        // "pid (comm) state ppid pgrp ...": comm may hold anything, so read after its last ')'.
        const char* close = std::strrchr(buf, ')');
        if (!got || !close) continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group && state != 'Z') ++n;
    }
    ::closedir(proc);
    return n;
}

}  // namespace vrx::test
