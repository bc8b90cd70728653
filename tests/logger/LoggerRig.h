// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// End-to-end rig for vrx-logger: simulated meters (vrx-sim on pseudo-terminals, each behind
// a symbolic link the way /dev/serial/by-id names a device), a real mosquitto broker on
// 127.0.0.1 at a free port with a configuration of its own, an MQTT subscriber
// (libmosquitto) that records every message, and the logger itself as a child process. Every
// wait is bounded and polls a condition; nothing assumes how fast the machine is.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/MeterSample.h"
#include "base/MeterState.h"
#include "base/RegionalSettings.h"
#include "support/PortReservation.h"

struct mosquitto;
struct mosquitto_message;

namespace vrx::logger::test {

// The meter state and readings the link reaches against a simulated meter with these
// readings (the simulator's own configuration), on a fake clock.
struct Linked {
    vrx::MeterState state;
    vrx::LinkReadings readings;
};
Linked linkedMeter(double fwd, double rfl);
// The sample such a meter gives at utcMs: what a record of that moment is made from.
vrx::MeterSample sampleAt(const Linked& meter, std::int64_t utcMs);
// The logger runs with LC_ALL=C: the same regional settings.
vrx::RegionalSettings cSettings();

// Polls cond every 20 ms until it holds or ms pass.
bool waitFor(const std::function<bool()>& cond, int ms = 20000);

std::string readFile(const std::string& path);
// The file's lines without their CR LF (or LF) ends.
std::vector<std::string> fileLines(const std::string& path);

// A child process with its standard output and error in files.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
          const std::vector<std::string>& extraEnv = {});
    ~Child();  // SIGKILL if still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Waits for the end; the exit code, or -1 when it did not end within ms or ended by a signal.
    int wait(int ms = 20000);

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
    int session = 0;  // the subscriber's connections up to this message
};

// An MQTT subscriber on `filter` ("#": everything) with a persistent session, so that
// messages for it wait in the broker while it is away. Made once the broker runs, it returns
// when its subscription holds (or after a bounded wait), so no message sent after it is made
// can pass it by.
class Subscriber {
public:
    Subscriber(int port, const std::string& id, const std::string& user = {}, const std::string& password = {},
               bool persistent = true, std::string filter = "#");
    ~Subscriber();
    // Connected and subscribed now (false from a loss until it is again).
    bool connected() const;
    std::vector<Received> messages() const;
    // The payloads received on one topic, in order.
    std::vector<std::string> payloads(const std::string& topic) const;
    std::string lastPayload(const std::string& topic) const;

private:
    static void onMessage(mosquitto*, void* self, const ::mosquitto_message* m);
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);

    mosquitto* client_ = nullptr;
    std::string filter_;
    mutable std::mutex mutex_;
    std::vector<Received> messages_;
    bool connected_ = false;
    int sessions_ = 0;
};

class Rig {
public:
    Rig();
    ~Rig();

    const std::string& dir() const { return dir_; }

    // Simulators added from now on send at the meter's 9600 baud (default: at once).
    void paceSims(bool paced) { pacedSims_ = paced; }
    // A simulated meter with fixed readings; returns its stable device path (a symlink).
    std::string addSim(const std::string& name, double fwd, double rfl, const std::vector<std::string>& extraArgs = {});
    void simControl(const std::string& name, const std::string& command);
    // Unplug: the link goes first, as udev removes a /dev/serial/by-id name with its device
    // (a dangling link could meet a new pseudo-terminal of the same number). Replug: the
    // simulator opens a new pty and the link points at it.
    void unplug(const std::string& name);
    bool replug(const std::string& name);

    // A broker at a free port (the same port again after stopBroker). With a user, anonymous
    // clients are refused and only user/password may connect.
    void startBroker(const std::string& user = {}, const std::string& password = {});
    // Further lines of the broker's configuration; call before startBroker.
    void addBrokerConfig(const std::string& lines) { extraBrokerConf_ += lines; }
    void stopBroker();
    int brokerPort() const { return brokerPort_.port(); }
    // A second listener of the broker with TLS, its certificate (for 127.0.0.1) made here
    // and signed by itself; call before startBroker. Returns the certificate's file, which
    // is the CA a client checks the broker with.
    std::string addTlsListener();
    int tlsPort() const { return tlsPort_ ? tlsPort_->port() : 0; }
    // Another self-signed certificate, which signed nothing of the broker's.
    std::string makeCertificate(const std::string& name);

    // The real ser2net in raw TCP mode in front of a simulator's device, on 127.0.0.1 at a
    // free port (the same one again after stopSer2net); returns tcp://127.0.0.1:PORT.
    std::string startSer2net(const std::string& simName);
    void stopSer2net();

    // The logger, run with LC_ALL=C and TZ=UTC, its output in dir/logger.out and .err.
    void startLogger(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    Child& logger() { return *logger_; }
    std::string loggerErr() const { return readFile(dir_ + "/logger.err"); }
    std::string loggerOut() const { return readFile(dir_ + "/logger.out"); }

private:
    struct Sim {
        std::unique_ptr<Child> child;
        std::string pathFile;
        std::string outFile;
        std::string control;
        std::string link;
    };
    bool pointLink(Sim& sim);

    std::string dir_;
    std::map<std::string, Sim> sims_;
    bool pacedSims_ = false;
    std::unique_ptr<Child> broker_;
    // The ports stay this rig's while it lives, so a restarted broker or proxy gets its port
    // back and nothing else on the machine can take it meanwhile.
    vrx::test::PortReservation brokerPort_;
    int brokerRuns_ = 0;
    std::unique_ptr<vrx::test::PortReservation> tlsPort_;
    std::string tlsConf_;
    std::string extraBrokerConf_;
    std::unique_ptr<Child> logger_;
    std::unique_ptr<Child> ser2net_;
    vrx::test::PortReservation ser2netPort_;
};

}  // namespace vrx::logger::test
