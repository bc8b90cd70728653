// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// vrx-sim: a simulated Model 4689 meter on a pseudo-terminal. Prints the device to open
// (for example /dev/pts/7) and answers the program's commands until SIGINT or SIGTERM.

#include "MeterSim.h"
#include "PtyServer.h"
#include "SimControl.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A signal handler gets nothing but the signal number, so the server it must stop is reached
// through this pointer. It is set before the handlers are installed and null again once the server
// has stopped, when a further signal does nothing.
vrx::PtyServer* server = nullptr;

extern "C" void onSignal(int) {
    if (server) server->requestStop();
}

// The text ends with a heading for the control commands because main prints simControlHelp()
// straight after it.
const char* usage =
    "Usage: vrx-sim [options]\n"
    "Serves a simulated Model 4689 RF power meter on a pseudo-terminal and prints the\n"
    "path of the terminal's device (for example /dev/pts/7), which VRXTool opens as a\n"
    "COM port (VRXTOOL_COM1=/dev/pts/7). Runs until interrupted (Ctrl-C, SIGTERM).\n"
    "\n"
    "  --path-file F        also write the device path to file F (rewritten on replug)\n"
    "  --link L             keep a symbolic link L to the device, as udev keeps one in\n"
    "                       /dev/serial/by-id: gone on unplug, made again on replug\n"
    "  --no-pace            send replies at once instead of at 9600 baud\n"
    "  --setups F           load the 20 setups from setup file F (one line per setup)\n"
    "  --save-setups F      save the 20 setups to F on exit\n"
    "  --control F          create FIFO F and read control commands from it (see below)\n"
    "  --reply-log F        append to F each line sent as the time its LF left (ms since\n"
    "                       1970, UTC), a space and its bytes (\\r, \\xHH escapes)\n"
    "  --fwd W --rfl W      fixed forward and reflected readings in W (default: varying;\n"
    "                       --fwd alone: reflected 1.5 % of it)\n"
    "  --config KEY=VALUE   set a configuration line (fwdFullScale, fwdRflRatio, DynRange,\n"
    "                       offset, Features, elemType, measType, setupNum, or any other)\n"
    "Faults (also switchable through the control FIFO):\n"
    "  --silent             answer nothing\n"
    "  --no-sensor          answer data requests with \"ERRsensor\"\n"
    "  --setup-error        answer setup commands with \"ERRsetup\"\n"
    "  --setup-silent       do not answer setup commands\n"
    "  --bang               put \"!\" in data replies\n"
    "  --late MS            send every reply MS milliseconds late\n"
    "  --duplicate          send every reply twice\n"
    "  --split              send replies byte by byte, 2 ms apart\n"
    "  --noise N            put N random bytes before every reply (none that starts a reply)\n"
    "  --noise-any          let the noise hold any byte\n"
    "  --help               show this text\n"
    "\n"
    "Control commands, one per line written to the FIFO (echo silent on > F):\n";

// An empty file name means the option was not given and counts as success. A false return leaves
// any earlier file under that name untouched, since only the rename replaces it.
bool writePathFile(const std::string& file, const std::string& path) {
    if (file.empty()) return true;
    // Written beside and renamed, so a reader never sees half a path.
    const std::string tmp = file + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fputs((path + "\n").c_str(), f) >= 0;
    // The call to fclose comes first in the condition so that the file is closed even when fputs
    // failed. Its result matters as well: the text is buffered, and a full disk may show only when
    // it is flushed here.
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(tmp.c_str(), file.c_str()) == 0;
}

// The link is made beside and renamed over the old one, so it never points nowhere while
// the device is there.
bool pointLink(const std::string& link, const std::string& path) {
    if (link.empty()) return true;
    // symlink() refuses a name that exists, so a leftover from an interrupted run is removed
    // first. That removal normally finds nothing, which is why its result is ignored.
    const std::string tmp = link + ".tmp";
    ::unlink(tmp.c_str());
    return ::symlink(path.c_str(), tmp.c_str()) == 0 && std::rename(tmp.c_str(), link.c_str()) == 0;
}

}  // namespace

// Settings are gathered from the options, applied to the simulated meter before the terminal
// opens, and only then are the FIFO, the signal handlers and the announcement set up. run() holds
// the program until a stop is requested, and saving and removal of the FIFO and link follow it.
// The exit status is 2 for a bad option or setting and 1 for a file, FIFO or terminal that failed.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vrx::PtyServer::Options options;
    std::string pathFile, linkPath, setupsFile, saveFile, controlPath, replyLog;
    // Most options are only rewritten here: "--fwd 50" becomes the line "fwd 50", the same text
    // the FIFO would take. Their values are checked when the lines are applied, not while the
    // options are read.
    std::vector<std::string> controlLines;  // option-given settings, applied as commands

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop's own step goes on
        // to the next option. The argument is taken whatever it looks like: "--link --silent"
        // gives a link named "--silent". With nothing left it ends the program with status 2.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "vrx-sim: %s needs %s\n", a.c_str(), what);
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            std::fputs(vrx::simControlHelp(), stdout);
            return 0;
        } else if (a == "--path-file") {
            pathFile = value("a file");
        } else if (a == "--link") {
            linkPath = value("a link path");
        } else if (a == "--no-pace") {
            options.pace = false;
        } else if (a == "--setups") {
            setupsFile = value("a file");
        } else if (a == "--save-setups") {
            saveFile = value("a file");
        } else if (a == "--control") {
            controlPath = value("a FIFO path");
        } else if (a == "--fwd") {
            controlLines.push_back("fwd " + value("watts"));
        } else if (a == "--rfl") {
            controlLines.push_back("rfl " + value("watts"));
        } else if (a == "--config") {
            std::string kv = value("KEY=VALUE");
            // The split is at the first equals sign, so a value may hold more of them:
            // "offset=1=2" becomes "config offset 1=2". An empty key is refused here, an empty
            // value is passed on.
            const auto eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "vrx-sim: --config needs KEY=VALUE, got %s\n", kv.c_str());
                return 2;
            }
            controlLines.push_back("config " + kv.substr(0, eq) + " " + kv.substr(eq + 1));
        } else if (a == "--silent") {
            controlLines.push_back("silent on");
        } else if (a == "--no-sensor") {
            controlLines.push_back("nosensor on");
        } else if (a == "--setup-error") {
            controlLines.push_back("setup error");
        } else if (a == "--setup-silent") {
            controlLines.push_back("setup silent");
        } else if (a == "--bang") {
            controlLines.push_back("bang on");
        } else if (a == "--reply-log") {
            replyLog = value("a file");
        } else if (a == "--late") {
            controlLines.push_back("late " + value("milliseconds"));
        } else if (a == "--duplicate") {
            controlLines.push_back("duplicate on");
        } else if (a == "--split") {
            controlLines.push_back("split on");
        } else if (a == "--noise") {
            controlLines.push_back("noise " + value("a byte count"));
        } else if (a == "--noise-any") {
            controlLines.push_back("noiseany on");
        } else {
            std::fprintf(stderr, "vrx-sim: unknown option %s (try --help)\n", a.c_str());
            return 2;
        }
    }

    // For the benchmarks: when each reply left, to set against when the program showed it.
    std::FILE* replyLogFile = nullptr;
    if (!replyLog.empty()) {
        replyLogFile = std::fopen(replyLog.c_str(), "a");
        if (!replyLogFile) {
            std::fprintf(stderr, "vrx-sim: cannot open %s: %s\n", replyLog.c_str(), std::strerror(errno));
            return 1;
        }
    }
    vrx::PtyServer pty(options);
    if (replyLogFile) {
        pty.setLineSentHandler([replyLogFile](std::string_view line) {
            timespec t{};
            ::clock_gettime(CLOCK_REALTIME, &t);
            // Seconds and nanoseconds are joined into whole milliseconds, the rest cut off:
            // 1700000000 s and 123456789 ns give 1700000000123.
            std::fprintf(replyLogFile, "%lld %s\n",
                         static_cast<long long>(t.tv_sec) * 1000 + static_cast<long long>(t.tv_nsec / 1000000),
                         vrx::escapeBytes(line).c_str());
            std::fflush(replyLogFile);
        });
    }
    // Lines are applied in the order of the command line, and the first one refused ends the
    // program. The time passed is 0 because the server is not open yet; commands from the FIFO
    // pass its running clock instead.
    for (const auto& line : controlLines) {
        const auto result = pty.withSim([&](vrx::MeterSim& sim) { return vrx::applySimControl(sim, line, 0); });
        if (!result.ok) {
            std::fprintf(stderr, "vrx-sim: %s\n", result.message.c_str());
            return 2;
        }
    }
    // The setups are loaded before the terminal opens, so no client can read the ones they
    // replace.
    if (!setupsFile.empty()) {
        std::string error;
        if (!pty.withSim([&](vrx::MeterSim& sim) { return sim.loadSetups(setupsFile, error); })) {
            std::fprintf(stderr, "vrx-sim: %s\n", error.c_str());
            return 1;
        }
    }

    std::string error;
    // A failure here can simply return, as neither the FIFO nor the link has been made yet.
    if (!pty.open(error)) {
        std::fprintf(stderr, "vrx-sim: %s\n", error.c_str());
        return 1;
    }

    // Used at the start and after each replug, and asks for the path anew each time because a new
    // terminal may have another one. The flush is needed when stdout is a pipe: the line would
    // otherwise sit in the buffer while the server runs. A path file or link that cannot be
    // written is only reported, and the server goes on.
    auto announce = [&] {
        const std::string path = pty.slavePath();
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        if (!writePathFile(pathFile, path))
            std::fprintf(stderr, "vrx-sim: cannot write %s: %s\n", pathFile.c_str(), std::strerror(errno));
        if (!pointLink(linkPath, path))
            std::fprintf(stderr, "vrx-sim: cannot make the link %s: %s\n", linkPath.c_str(), std::strerror(errno));
    };

    int controlFd = -1;
    std::string controlBuffer;
    if (!controlPath.empty()) {
        // A FIFO left by an earlier run is used again, so EEXIST is no error. A new one is open to
        // its owner only.
        if (::mkfifo(controlPath.c_str(), 0600) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "vrx-sim: cannot create FIFO %s: %s\n", controlPath.c_str(), std::strerror(errno));
            return 1;
        }
        // Read and write, so that the FIFO always has a writer and never reports a hang-up
        // between two clients' commands.
        controlFd = ::open(controlPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (controlFd < 0) {
            std::fprintf(stderr, "vrx-sim: cannot open FIFO %s: %s\n", controlPath.c_str(), std::strerror(errno));
            return 1;
        }
        // The data comes in whatever pieces the reads give, so it is collected until a line end
        // arrives: "sil" followed by "ent on\n" makes one command. The captured locals belong to
        // main and stay valid while run() calls this.
        pty.watch(controlFd, [&](std::string_view data) {
            controlBuffer.append(data);
            if (controlBuffer.size() > 65536) controlBuffer.clear();  // no line end in sight: drop it
            std::size_t nl;
            while ((nl = controlBuffer.find('\n')) != std::string::npos) {
                const std::string line = controlBuffer.substr(0, nl);
                // The line is taken out of the buffer before it is carried out; several lines that
                // came in one read are handled in turn, and an unfinished last one waits for more
                // data.
                controlBuffer.erase(0, nl + 1);
                if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
                // Unplug and replug act on the terminal itself, not on the simulated meter, so
                // they are picked out before the line goes to applySimControl. The link goes with
                // the device, while the path file keeps the old path until a replug rewrites it.
                if (line == "unplug") {
                    pty.unplug();
                    if (!linkPath.empty()) ::unlink(linkPath.c_str());
                    std::fprintf(stderr, "vrx-sim: unplugged\n");
                } else if (line == "replug") {
                    std::string err;
                    if (pty.replug(err))
                        announce();
                    else
                        std::fprintf(stderr, "vrx-sim: replug failed: %s\n", err.c_str());
                } else {
                    const auto result =
                        pty.withSim([&](vrx::MeterSim& sim) { return vrx::applySimControl(sim, line, pty.nowMs()); });
                    // The message is printed for accepted and refused commands alike. Unlike a bad
                    // option at the start, a refused command does not end the program.
                    std::fprintf(stderr, "vrx-sim: %s\n", result.message.c_str());
                }
            }
        });
    }

    // The pointer must be set before the handlers go in, or an early signal would be caught and
    // then lost.
    server = &pty;
    // The braces zero the flags, so SA_RESTART is off. SIGPIPE is ignored so that writing to a
    // pipe nobody reads returns an error instead of ending the program.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Announced after the handlers are in place: a script that reads the path and sends SIGTERM at
    // once still gets the orderly end below.
    announce();
    pty.run();
    server = nullptr;

    int rc = 0;
    // A failed save only sets the exit status, so the FIFO and the link are still removed.
    if (!saveFile.empty()) {
        std::string err;
        if (!pty.withSim([&](vrx::MeterSim& sim) { return sim.saveSetups(saveFile, err); })) {
            std::fprintf(stderr, "vrx-sim: %s\n", err.c_str());
            rc = 1;
        }
    }
    if (controlFd >= 0) {
        ::close(controlFd);
        ::unlink(controlPath.c_str());
    }
    // After an unplug the link may be gone already, so the result does not matter.
    if (!linkPath.empty()) ::unlink(linkPath.c_str());
    return rc;
}
