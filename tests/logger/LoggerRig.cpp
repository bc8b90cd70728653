// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoggerRig.h"

#include "display/QtRegional.h"
#include "display/Samples.h"
#include "support/LocalListen.h"
#include "support/VirtualWire.h"
#include "support/WaitFor.h"

#include <QLocale>
#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

// Runs the logger end to end against real processes: simulated meters, an MQTT broker, ser2net and
// a subscriber that records what is published. Child starts, signals and reaps each process, and
// Rig keeps their files in one temporary folder and their ports on the loopback address. A
// simulated meter is reached through a symbolic link, so its path stays the same when it is
// unplugged and comes back under another device. Listeners and extra broker settings must be in
// place before startBroker, which writes them to its configuration. Starting and stopping are
// awaited by polling with a time limit.
extern char** environ;

namespace vrx::logger::test {

namespace {

using Clock = std::chrono::steady_clock;

bool canConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Replaces what the file held. It is closed on return, so a process started next reads the whole
// text.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

struct MosquittoLib {
    MosquittoLib() { mosquitto_lib_init(); }
    ~MosquittoLib() { mosquitto_lib_cleanup(); }
};
// The library is set up at the first call and cleaned up when the program exits, however many
// subscribers come and go.
MosquittoLib& lib() {
    static MosquittoLib l;
    return l;
}

}  // namespace

bool waitFor(const std::function<bool()>& cond, int ms) { return vrx::test::waitFor(cond, ms); }

// Runs a simulated meter and the link in this process until the link is in its data state and has
// linked readings; both are required, or a sample could be made too early. Throws if that is not
// reached within the limit.
Linked linkedMeter(double fwd, double rfl) {
    vrx::testing::VirtualWire wire;
    wire.sim.setReadings(fwd, rfl);
    wire.link.protocol().resetLink();
    if (!wire.runUntil([&] { return wire.state.commState == vrx::commData && wire.link.protocol().readings().linked; },
                       20000))
        throw std::runtime_error("the link did not reach the simulated meter's data");
    return {wire.state, wire.link.protocol().readings()};
}

// The UTC time and the local date and time both come from utcMs, so they name the same instant.
vrx::MeterSample sampleAt(const Linked& meter, std::int64_t utcMs) {
    return vrx::makeSample(vrx::SampleTime{utcMs, vrx::localDateTimeAt(utcMs)}, meter.state, meter.readings);
}

vrx::RegionalSettings cSettings() { return vrx::regionalSettings(QLocale::c()); }

// A file that does not exist yet gives an empty string, which lets callers poll for one that
// another process is about to write.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Splits at line feeds and drops one carriage return before each. Blank lines are kept, and a
// final line feed adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = readFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));  // a torn last line shows as such
            break;
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Starts the program with no input and with its output appended to the files, so a process started
// again adds to what the earlier one wrote. The environment is this process's own, with extraEnv
// taking the place of variables of the same name.
Child::Child(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
             const std::vector<std::string>& extraEnv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        // Names are compared with their equals sign: "TZ=UTC" replaces any inherited "TZ=" entry
        // but leaves "TZDIR=" alone.
        for (const std::string& x : extraEnv)
            if (v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
        // An MQTT password set in the shell that runs the tests is not passed on; a child has one
        // only if extraEnv gives it.
        if (!replaced && v.rfind("VRX_MQTT_PASSWORD=", 0) != 0) env.push_back(v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must be complete by now and stay
    // unchanged until the process is started.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The PATH is not searched, so argv[0] must be a path. The error comes back as the return
    // value, not in errno.
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

// Kills a process that is still running and waits for it, so that it neither outlives its owner
// nor stays behind as a zombie.
Child::~Child() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait(10000);
    }
}

// Also reaps the process once it has ended and keeps its status for wait(). After that the process
// number may be given to another process, so it is not asked about again.
bool Child::running() {
    if (reaped_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        status_ = status;
        return false;
    }
    return true;
}

// A process that has ended but is not yet reaped still holds its number; once it is reaped,
// nothing is sent, as the number may belong to another.
void Child::signal(int sig) {
    if (!reaped_) ::kill(pid_, sig);
}

// Returns the exit code, or -1 both when the time runs out and when a signal ended the process.
int Child::wait(int ms) {
    if (!waitFor([this] { return !running(); }, ms)) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// With persistent set, the broker keeps the subscription and the undelivered messages for this id
// while the client is away. The constructor waits for the subscription but does not fail without
// it, so a test that depends on it should check connected().
Subscriber::Subscriber(int port, const std::string& id, const std::string& user, const std::string& password,
                       bool persistent, std::string filter)
    : filter_(std::move(filter)) {
    // The library must be set up before its first client is made.
    lib();
    client_ = mosquitto_new(id.c_str(), !persistent, this);
    mosquitto_message_callback_set(client_, &Subscriber::onMessage);
    mosquitto_connect_callback_set(client_, &Subscriber::onConnect);
    mosquitto_disconnect_callback_set(client_, &Subscriber::onDisconnect);
    mosquitto_subscribe_callback_set(client_, &Subscriber::onSubscribe);
    // Tries again every second, with no growing delay, so a restarted broker is soon found.
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (!user.empty()) mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    // Only prepares the connection; the network thread started next makes it, and runs the
    // callbacks.
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
    waitFor([this] { return connected(); });
}

// The network thread must have ended before the client is destroyed, and before the mutex and
// message list its callbacks use are gone.
Subscriber::~Subscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

// Subscribes at every successful connection, so a broker that has forgotten the subscription gets
// it again. The session number goes up first, which marks later messages as belonging to the new
// connection.
void Subscriber::onConnect(mosquitto* m, void* self, int rc) {
    if (rc != 0) return;
    auto* s = static_cast<Subscriber*>(self);
    {
        std::lock_guard<std::mutex> lock(s->mutex_);
        ++s->sessions_;
    }
    mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
}

void Subscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    // Set only when the broker has acknowledged the subscription, not at the connection: a message
    // published before that could be missed.
    s->connected_ = true;
}

void Subscriber::onDisconnect(mosquitto*, void* self, int) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->connected_ = false;
}

// The library frees the message after the callback, so topic and payload are copied. The payload
// is taken by its length, since it may hold zero bytes.
void Subscriber::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->messages_.push_back({m->topic,
                            std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                            m->retain, s->sessions_});
}

bool Subscriber::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

// Hands out a copy made under the lock, so the caller can go through it while the network thread
// adds more.
std::vector<Received> Subscriber::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<std::string> Subscriber::payloads(const std::string& topic) const {
    std::vector<std::string> out;
    // Goes through the copy from messages(), so the lock is not held during the search.
    for (const Received& r : messages())
        if (r.topic == topic) out.push_back(r.payload);
    return out;
}

// An empty result means either that nothing came on the topic or that the last payload was empty.
std::string Subscriber::lastPayload(const std::string& topic) const {
    const std::vector<std::string> p = payloads(topic);
    return p.empty() ? std::string() : p.back();
}

Rig::Rig() {
    // mkdtemp writes the folder's real name over the X characters, so this has to be an array that
    // can be changed.
    char pattern[] = "/tmp/vrx-logger-e2e-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

// The logger goes first, so it does not react to meters and broker disappearing. The folder goes
// last, when no process uses it, and is kept if VRX_KEEP_E2E_DIR is set, even to nothing. Errors
// in removing it are ignored, as a destructor should not throw.
Rig::~Rig() {
    logger_.reset();
    ser2net_.reset();
    sims_.clear();
    broker_.reset();
    std::error_code ignored;
    if (std::getenv("VRX_KEEP_E2E_DIR") == nullptr) std::filesystem::remove_all(dir_, ignored);
}

// Points the meter's link at the device named in the first line of its path file. The new link is
// made under another name and renamed over the old one, so the path never disappears in between.
bool Rig::pointLink(Sim& sim) {
    const std::string path = readFile(sim.pathFile);
    std::string device = path.substr(0, path.find('\n'));
    if (device.empty()) return false;
    const std::string temp = sim.link + ".new";
    ::unlink(temp.c_str());
    if (::symlink(device.c_str(), temp.c_str()) != 0) return false;
    return ::rename(temp.c_str(), sim.link.c_str()) == 0;
}

std::string Rig::addSim(const std::string& name, double fwd, double rfl, const std::vector<std::string>& extraArgs) {
    Sim sim;
    sim.pathFile = dir_ + "/" + name + ".path";
    sim.outFile = dir_ + "/" + name + ".simout";
    sim.control = dir_ + "/" + name + ".ctl";
    sim.link = dir_ + "/dev-" + name;
    std::vector<std::string> argv{VRX_SIM_PATH, "--path-file",       sim.pathFile, "--control",        sim.control,
                                  "--fwd",      std::to_string(fwd), "--rfl",      std::to_string(rfl)};
    if (!pacedSims_) argv.push_back("--no-pace");
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    sim.child = std::make_unique<Child>(argv, sim.outFile, dir_ + "/" + name + ".simerr");
    // The line feed shows that the path is written in full; the file may be seen earlier, empty or
    // in part.
    if (!waitFor([&] { return readFile(sim.pathFile).find('\n') != std::string::npos; }, 10000))
        throw std::runtime_error("the simulator did not start");
    if (!pointLink(sim)) throw std::runtime_error("cannot link to the simulator's device");
    // Copied before sim is moved into the map, which may leave its strings empty.
    const std::string link = sim.link;
    sims_.emplace(name, std::move(sim));
    return link;
}

void Rig::simControl(const std::string& name, const std::string& command) {
    // Without O_NONBLOCK, opening a FIFO that has no reader would block the test; with it, the
    // call fails at once.
    const int fd = ::open(sims_.at(name).control.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("cannot open the control FIFO");
    const std::string line = command + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write to the control FIFO: " + command);
}

// The link is removed before the device goes, so nobody can open the path afterwards; it stays
// away until replug.
void Rig::unplug(const std::string& name) {
    ::unlink(sims_.at(name).link.c_str());
    simControl(name, "unplug");
}

bool Rig::replug(const std::string& name) {
    Sim& sim = sims_.at(name);
    const auto announced = [&] { return fileLines(sim.outFile).size(); };
    // Counted before the command is sent, or a quick announcement would already be included and
    // the wait would run out.
    const std::size_t before = announced();
    simControl(name, "replug");
    if (!waitFor([&] { return announced() > before; }, 10000)) return false;
    return pointLink(sim);
}

std::string Rig::makeCertificate(const std::string& name) {
    const std::string cert = dir_ + "/" + name + ".pem";
    Child make(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir_ + "/" + name + ".key", "-out", cert},
        "/dev/null", dir_ + "/openssl.err");
    if (make.wait(60000) != 0) throw std::runtime_error("openssl failed: " + readFile(dir_ + "/openssl.err"));
    return cert;
}

// Only reserves a port and prepares the text, so it must come before startBroker. The certificate
// signs itself and so serves as the CA file too; its path is returned for clients to trust.
std::string Rig::addTlsListener() {
    const std::string cert = makeCertificate("broker");
    tlsPort_ = std::make_unique<vrx::test::PortReservation>();
    tlsConf_ = "listener " + std::to_string(tlsPort()) + " 127.0.0.1\ncafile " + cert + "\ncertfile " + cert +
               "\nkeyfile " + dir_ + "/broker.key\n";
    return cert;
}

void Rig::startBroker(const std::string& user, const std::string& password) {
    std::string conf = "listener " + std::to_string(brokerPort()) + " 127.0.0.1\n";
    // Started by root, the broker would change to its own user, who may not read this folder.
    if (const passwd* me = ::getpwuid(::getuid())) conf += std::string("user ") + me->pw_name + "\n";
    // Persistence keeps what the subscriber has not yet received across a restart.
    conf += "persistence true\npersistence_location " + dir_ + "/\n";
    if (user.empty()) {
        conf += "allow_anonymous true\n";
    } else {
        const std::string passwords = dir_ + "/broker.passwords";
        Child make({"/usr/bin/mosquitto_passwd", "-b", "-c", passwords, user, password}, "/dev/null",
                   dir_ + "/passwd.err");
        if (make.wait() != 0) throw std::runtime_error("mosquitto_passwd failed");
        conf += "allow_anonymous false\npassword_file " + passwords + "\n";
    }
    // Certificate settings apply to the listener before them, so the TLS part must follow the
    // plain listener.
    conf += tlsConf_ + extraBrokerConf_;
    writeFile(dir_ + "/broker.conf", conf);
    ++brokerRuns_;
    // The new process starts before the assignment destroys an old one, so a running broker must
    // be stopped first, or it still holds the port.
    broker_ = std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", dir_ + "/broker.conf"},
                                      dir_ + "/broker.out", dir_ + "/broker.err");
    if (!waitFor([&] { return canConnect(brokerPort()) && (tlsPort() == 0 || canConnect(tlsPort())); }, 15000))
        throw std::runtime_error("the broker did not start: " + readFile(dir_ + "/broker.err"));
}

// SIGTERM lets the broker save its persistent data before it ends, which the next run in the same
// folder loads. One that does not end in time is killed by reset().
void Rig::stopBroker() {
    if (!broker_) return;
    broker_->signal(SIGTERM);
    broker_->wait();
    broker_.reset();
}

std::string Rig::startSer2net(const std::string& simName) {
    const std::string config = dir_ + "/ser2net.yaml";
    // Raw TCP, the meter's line settings, no modem lines on a pseudo-terminal.
    writeFile(config, "connection: &meter\n  accepter: tcp,127.0.0.1," + std::to_string(ser2netPort_.port()) +
                          "\n  connector: serialdev," + sims_.at(simName).link + ",9600n81,local\n");
    // With -n ser2net stays in the foreground, so the process held here is the one that serves the
    // port and gets the signals.
    ser2net_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/sbin/ser2net", "-n", "-d", "-c", config, "-P", dir_ + "/ser2net.pid"},
        dir_ + "/ser2net.out", dir_ + "/ser2net.err");
    if (!waitFor([&] { return vrx::test::listeningLocally(ser2netPort_.port()); }, 20000))
        throw std::runtime_error("ser2net is not listening: " + readFile(dir_ + "/ser2net.err"));
    return "tcp://127.0.0.1:" + std::to_string(ser2netPort_.port());
}

void Rig::stopSer2net() {
    if (!ser2net_) return;
    ser2net_->signal(SIGTERM);
    if (ser2net_->wait(10000) < 0) ser2net_->signal(SIGKILL);
    ser2net_.reset();
    // Waits until the port is free, so that ser2net can be started on it again.
    waitFor([&] { return !vrx::test::listeningLocally(ser2netPort_.port()); }, 10000);
}

// Fixes language and time zone so that the output does not depend on the machine. Returns without
// waiting for the logger to be ready. A logger still held is killed only after the new one has
// started, so the two overlap unless the first was stopped.
void Rig::startLogger(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{VRX_LOGGER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> fullEnv{"LC_ALL=C", "LANG=C", "TZ=UTC"};
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    logger_ = std::make_unique<Child>(argv, dir_ + "/logger.out", dir_ + "/logger.err", fullEnv);
}

}  // namespace vrx::logger::test
