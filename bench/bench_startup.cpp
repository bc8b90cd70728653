// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of separate programs side by side, each run a fresh process:
//
//   bench_startup RUNS PROBE KEY=PROGRAM[,ARG] ...
//
// runs every PROGRAM in turn, RUNS rounds, with PROBE (libvrx_startup_probe.so) preloaded,
// which prints "@ startup_KEY_s" (process start to the main window's first paint) and
// "@ rss_start_KEY_bytes" (resident memory a second later). Each run gets a scratch working
// folder and settings folder of its own, so no run sees what another saved.
#include "BenchOut.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_startup: %s\n", why.c_str());
    std::exit(1);
}

struct Program {
    std::string key, path, arg;
};

void runOnce(const Program& program, const std::string& probe) {
    char folder[] = "/tmp/vrx-startup-XXXXXX";
    if (!mkdtemp(folder)) fail("no scratch folder");
    const std::string t0 = std::to_string(vrx::bench::monotonicSeconds());
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder) != 0) _exit(126);
        setenv("HOME", folder, 1);
        setenv("XDG_CONFIG_HOME", folder, 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("VRX_STARTUP_T0", t0.c_str(), 1);
        setenv("VRX_STARTUP_KEY", program.key.c_str(), 1);
        const char* arg = program.arg.empty() ? nullptr : program.arg.c_str();
        execl(program.path.c_str(), program.path.c_str(), arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a start-up run of " + program.path + " failed");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) fail("usage: bench_startup RUNS PROBE KEY=PROGRAM[,ARG] ...");
    const int runs = std::atoi(argv[1]);
    const std::string probe = std::filesystem::absolute(argv[2]).string();
    std::vector<Program> programs;
    for (int i = 3; i < argc; ++i) {
        const std::string spec = argv[i];
        const auto eq = spec.find('=');
        if (eq == std::string::npos) fail("not KEY=PROGRAM: " + spec);
        const auto comma = spec.find(',', eq);
        programs.push_back({spec.substr(0, eq), std::filesystem::absolute(spec.substr(eq + 1, comma - eq - 1)).string(),
                            comma == std::string::npos ? std::string() : spec.substr(comma + 1)});
    }
    for (int round = 0; round < runs; ++round)
        for (const Program& program : programs) runOnce(program, probe);
    return 0;
}
