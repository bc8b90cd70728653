// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The logger's soak, on demand (scripts/soak.sh --logger): the real vrx-logger against 16
// simulated meters at 9600 baud and a real broker, for VRX_SOAK_MINUTES real minutes (60
// unless set) of faults at random moments: noise before every reply, bursts of any bytes,
// silence, No Sensor, the cable out and in again, and the broker stopped and started again.
// A subscriber records every message. Then it checks that every log record is whole and is
// the reading the meter sent at its time, that every record reached standard output and the
// broker once, in order, that the logger's resident memory stayed flat after the warm-up,
// and prints its figures. Exit 0 when all holds.
//
// VRX_SOAK_METERS (16), VRX_SOAK_SEED (from the clock) and VRX_SOAK_RSS_BOUND_KB (2048, the
// growth allowed after the warm-up) change the run; VRX_LOGGER_METERS_PER_LOOP passes to the
// logger.

#include "LoggerRig.h"
#include "SoakCheck.h"

#include "logger/ReadingMessages.h"
#include "logging/LogRecord.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vrx::logger::test;
using namespace vrx::logger::soak;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// An empty variable counts as unset; text that does not begin with a number gives 0, as atoi does.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The number after key on the first line that begins with it. atol skips the blanks before the
// number and stops at a unit such as kB. The result is -1 when the file cannot be read or has no
// such line.
long procField(pid_t pid, const char* file, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

// User and system CPU seconds of a process.
double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold blanks or
    // parentheses, so counting starts after the last ")", at field 3.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 are the user and system time in clock ticks; at 100 ticks a second, 250
    // ticks are 2.5 s.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// faultKinds comes last and so is the number of faults: it sizes the arrays and bounds the random
// draw. The order must match faultNames.
enum Fault { noise, burst, silence, noSensor, unplug, faultKinds };
constexpr const char* faultNames[faultKinds] = {"noise before replies", "bursts of any bytes", "silence", "No Sensor",
                                                "unplug and replug"};

// Wall-clock time, because outages are compared with the times in records and messages. The
// schedule of the run uses the steady clock instead, which no clock adjustment moves.
std::int64_t utcNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A simulated meter's place in the fault schedule. While undo is set a fault is under way and next
// is when it ends; otherwise next is when the following one may begin.
struct Meter {
    std::string name;
    Clock::time_point next;
    std::function<void()> undo;   // ends the fault under way
    std::vector<Outage> outages;  // the faults that stop its data (noise must not)
};

// Filled once for each meter and added up into a total, from which the verdict is taken.
// recoveryMaxMs is kept in the total alone.
struct Figures {
    std::size_t records = 0, latest = 0, earlier = 0, later = 0, untrue = 0, torn = 0, lost = 0, stdoutDiffers = 0;
    std::size_t messages = 0, redelivered = 0, repeatedInSession = 0, outOfOrder = 0, dropped = 0, gaps = 0;
    std::int64_t recoveryMaxMs = 0;  // from a fault's end to the meter's next record
};

// A record a second: a longer pause needs a fault of its meter, which may take this long to
// recover from (the port tried once a second, the link made again).
constexpr std::int64_t maxGapMs = 1600;
constexpr std::int64_t settleMs = 10000;

}  // namespace

// The phases depend on their order: broker, subscriber and simulators come up before the logger,
// faults run for the set time, what is still broken is mended, and the logger is stopped. Its
// files are compared with the messages and reply logs only after that.
int main() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Line buffering lets each line show at once even when the output goes to a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int minutes = envInt("VRX_SOAK_MINUTES", 60);
    const int meterCount = envInt("VRX_SOAK_METERS", 16);
    const long rssBoundKb = envInt("VRX_SOAK_RSS_BOUND_KB", 2048);
    // The seed is printed, so the same random draws can be had again through VRX_SOAK_SEED; how
    // they fall against the replies still depends on timing.
    const unsigned seed = static_cast<unsigned>(envInt("VRX_SOAK_SEED", static_cast<int>(std::time(nullptr))));
    std::mt19937 rng(seed);
    // Both bounds are included. All draws share one generator.
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto total = seconds(minutes * 60);
    // Short runs scale the warm-up and the pauses down with them.
    const auto warmup = seconds(std::min(300, minutes * 60 / 3));
    // An hour's run samples memory every 60 s and has brokerEvery 480; a run of 6 minutes samples
    // every 10 s and has brokerEvery 120.
    const int rssEvery = minutes >= 10 ? 60 : 10;
    const int brokerEvery = std::min(480, minutes * 60 / 3);
    std::printf("logger soak: %d meters, %d min, seed %u%s%s\n", meterCount, minutes, seed,
                std::getenv("VRX_LOGGER_METERS_PER_LOOP") ? ", VRX_LOGGER_METERS_PER_LOOP=" : "",
                std::getenv("VRX_LOGGER_METERS_PER_LOOP") ? std::getenv("VRX_LOGGER_METERS_PER_LOOP") : "");

    // The files stay for a look unless the run passes.
    ::setenv("VRX_KEEP_E2E_DIR", "1", 1);
    // A failure anywhere in the run is thrown to the catch at the end, and leaving this block
    // destroys the rig with the processes it holds.
    try {
        Rig rig;
        std::printf("files in %s\n", rig.dir().c_str());
        // Many readings wait for the subscriber while the broker comes back.
        rig.addBrokerConfig("max_queued_messages 100000\n");
        rig.startBroker();
        // Subscribed before the logger starts, so its first messages are received too. The
        // constructor can also return after its bounded wait without a subscription, hence the
        // test that follows.
        Subscriber sub(rig.brokerPort(), "soak");
        if (!sub.connected()) throw std::runtime_error("the subscriber did not connect");
        // Must come before addSim, since it holds only for simulators added later.
        rig.paceSims(true);
        std::vector<Meter> meters;
        // The path soak in the broker's address is the topic prefix that the checks look for
        // later.
        std::vector<std::string> args{"--csv",    rig.dir(),
                                      "--stdout", "jsonl",
                                      "--mqtt",   "mqtt://127.0.0.1:" + std::to_string(rig.brokerPort()) + "/soak"};
        for (int i = 1; i <= meterCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "m%02d", i);
            const std::string link = rig.addSim(name, 0, 0, {"--reply-log", rig.dir() + "/" + name + ".replies"});
            // Were the readings to stay at 0 and 0, the replies would be alike and sourceOf could
            // not tell which one a record came from.
            rig.simControl(name, "readings vary");
            args.push_back("--meter");
            args.push_back(std::string(name) + "=" + link);
            // The first fault comes 10 to 60 s from now, drawn for each meter so that they do not
            // all fail together.
            meters.push_back({name, Clock::now() + seconds(uniform(10, 60)), {}, {}});
        }
        rig.startLogger(args);
        const pid_t logger = rig.logger().pid();
        const auto start = Clock::now();

        int faults[faultKinds] = {};
        int brokerRestarts = 0;
        long brokerAwaySeconds = 0;
        bool brokerUp = true;
        // The broker stays up for between half of brokerEvery and the whole of it: 240 to 480 s in
        // an hour's run.
        auto brokerNext = start + seconds(uniform(brokerEvery / 2, brokerEvery));
        std::vector<long> rss;  // kB, every rssEvery seconds
        auto rssNext = start + seconds(rssEvery);
        // Stays -1 until a sample is taken after the warm-up; a run that never gets one cannot
        // pass.
        long rssAtWarmup = -1;
        std::size_t warmIndex = 0;
        // No fault begins in this last stretch, which leaves the meters time to recover before the
        // logger is stopped: 90 s in a long run, 60 s in one of 4 minutes.
        const auto quietFrom = start + total - seconds(std::min(90, minutes * 60 / 4));

        // Starts a random fault on one meter and leaves in undo what ends it. The caller must have
        // found undo empty, or the fault under way would never be ended.
        auto startFault = [&](Meter& m) {
            const Fault f = static_cast<Fault>(uniform(0, faultKinds - 1));
            ++faults[f];
            const std::string name = m.name;
            // The outage is opened before the simulator is told, so it covers the first reply that
            // fails. Its end is provisional until the fault is over. Noise opens none: records
            // must keep coming through it, and a pause then counts as unexplained.
            if (f != noise) m.outages.push_back({utcNowMs(), utcNowMs()});
            switch (f) {
                case noise:
                    rig.simControl(name, "noise " + std::to_string(uniform(1, 40)));
                    // undo runs long after this call has returned, so it holds its own copy of the
                    // name; the rig outlives it and is held by reference.
                    m.undo = [&rig, name] { rig.simControl(name, "noise 0"); };
                    break;
                case burst:
                    // Any byte is allowed for this burst alone and switched off again right after,
                    // because sentReadings relies on ordinary noise having no D in it.
                    rig.simControl(name, "noiseany on");
                    rig.simControl(name, "injectnoise " + std::to_string(uniform(1, 300)));
                    rig.simControl(name, "noiseany off");
                    // An empty function, not a null one: the loop takes a set undo as the sign of
                    // a fault under way, and the burst's outage must be closed like the others.
                    m.undo = [] {};
                    break;
                case silence:
                    rig.simControl(name, "silent on");
                    m.undo = [&rig, name] { rig.simControl(name, "silent off"); };
                    break;
                case noSensor:
                    rig.simControl(name, "nosensor on");
                    m.undo = [&rig, name] { rig.simControl(name, "nosensor off"); };
                    break;
                case unplug:
                    rig.unplug(name);
                    m.undo = [&rig, name] {
                        // A meter that cannot come back would make the rest of the run
                        // meaningless, so the run ends here.
                        if (!rig.replug(name)) throw std::runtime_error("cannot replug " + name);
                    };
                    break;
                case faultKinds: break;
            }
            // A burst is over as soon as it is sent and is closed after 1 s; the other faults last
            // 3 to 30 s.
            m.next = Clock::now() + seconds(f == burst ? 1 : uniform(3, 30));
        };

        while (Clock::now() < start + total) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto now = Clock::now();
            // The logger must live through every fault; its standard error goes into the message
            // to show why it ended.
            if (!rig.logger().running()) throw std::runtime_error("the logger ended: " + rig.loggerErr());
            for (Meter& m : meters) {
                if (now < m.next) continue;
                // Ending and starting take turns: a meter with a fault has it undone and then
                // rests for 10 to 60 s, and one without gets a new fault unless the quiet stretch
                // has begun.
                if (m.undo) {
                    m.undo();
                    m.undo = nullptr;
                    if (!m.outages.empty()) m.outages.back().toMs = utcNowMs();
                    m.next = now + seconds(uniform(10, 60));
                } else if (now < quietFrom) {
                    startFault(m);
                }
            }
            if (now >= brokerNext) {
                // The further 30 s are there because the broker may stay away for up to 40:
                // stopped at the last moment, it is due back about 10 s into the quiet stretch.
                if (brokerUp && now < quietFrom - seconds(30)) {
                    rig.stopBroker();
                    brokerUp = false;
                    const int away = uniform(5, 40);
                    brokerAwaySeconds += away;
                    brokerNext = now + seconds(away);
                } else if (!brokerUp) {
                    // It gets the same port again, which the logger and the subscriber need to
                    // reconnect by themselves.
                    rig.startBroker();
                    brokerUp = true;
                    ++brokerRestarts;
                    brokerNext = now + seconds(uniform(brokerEvery / 2, brokerEvery));
                }
            }
            if (now >= rssNext) {
                rss.push_back(procField(logger, "status", "VmRSS:"));
                // The first sample at or after the end of the warm-up is the base for the growth;
                // its index marks where the later maximum starts.
                if (rssAtWarmup < 0 && now - start >= warmup) {
                    rssAtWarmup = rss.back();
                    warmIndex = rss.size() - 1;
                }
                // Counted from the planned time and not from now, so that late turns of the loop
                // do not add up.
                rssNext += seconds(rssEvery);
            }
        }
        // In a short run a fault can outlast the quiet stretch; it is ended here before the logger
        // stops.
        for (Meter& m : meters) {
            if (!m.undo) continue;
            m.undo();
            if (!m.outages.empty()) m.outages.back().toMs = utcNowMs();
        }
        // The broker has to be back for messages still waiting to reach the subscriber; without it
        // they would count as lost.
        if (!brokerUp) rig.startBroker();
        // CPU time and threads are read while the logger still runs, as its /proc entry goes with
        // it.
        const double cpu = cpuSeconds(logger);
        const long threads = procField(logger, "status", "Threads:");

        rig.logger().signal(SIGTERM);
        // Up to 60 s for an orderly end; a logger that takes longer or dies by a signal gives -1,
        // which fails the run.
        const int exitCode = rig.logger().wait(60000);
        // Waits for each meter's offline state to arrive, giving messages on their way time to
        // come in. Without it in 30 s the checks go on with what was received.
        for (const Meter& m : meters)
            waitFor([&] { return sub.lastPayload("soak/" + m.name + "/state") == "offline"; }, 30000);

        // --- the checks ------------------------------------------------------------------
        const vrx::RegionalSettings regional = cSettings();
        // Linked once and copied for each comparison, in which only the two readings change.
        const Linked base = linkedMeter(0, 0);
        std::map<std::string, std::vector<nlohmann::json>> printed;
        for (const std::string& line : fileLines(rig.dir() + "/logger.out")) {
            // With exceptions off, a line that is not JSON gives a discarded value and is skipped;
            // the comparison of counts further down then shows the missing record.
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_discarded() || !j.contains("meter")) continue;
            const std::string name = j["meter"];
            // Standard output names the meter in each object while the broker's message has it in
            // the topic, so it is taken out before the two are compared.
            j.erase("meter");
            printed[name].push_back(j);
        }
        const std::vector<Received> received = sub.messages();
        Figures all;
        bool headersRight = true;
        std::string firstProblem;
        // Keeps the first problem only, the one nearest to the cause.
        const auto problem = [&](const std::string& what) {
            if (firstProblem.empty()) firstProblem = what;
        };
        for (const Meter& m : meters) {
            Figures f;
            const LogFileShape csv = logFileShape(readFile(rig.dir() + "/" + m.name + ".csv"));
            if (csv.header != vrx::logHeader) headersRight = false;
            f.records = csv.records.size();
            f.torn = csv.torn;
            std::vector<Delivery> deliveries;
            for (const Received& r : received) {
                if (r.topic == vrx::logger::readingTopic("soak", m.name)) deliveries.push_back({r.payload, r.session});
                // Counts the messages that report a number other than 0, not the numbers in them.
                if (r.topic == vrx::logger::droppedTopic("soak", m.name) && r.payload != "0") ++f.dropped;
            }
            const Sequence seq = checkSequence(deliveries);
            f.messages = seq.firsts.size();
            f.redelivered = seq.redelivered;
            f.repeatedInSession = seq.repeatedInSession;
            f.outOfOrder = seq.outOfOrder;
            // The sizes are unsigned, so the larger must come first: 100 records and 98 messages
            // make 2 lost. More messages than records give 0 here and are caught by the comparison
            // of totals in the verdict.
            f.lost = csv.records.size() > seq.firsts.size() ? csv.records.size() - seq.firsts.size() : 0;
            const std::vector<SentReading> sent = sentReadings(fileLines(rig.dir() + "/" + m.name + ".replies"));
            const std::vector<nlohmann::json>& out = printed[m.name];
            // The nth first arrival is paired with the nth log record, up to the shorter list. One
            // missing in the middle shifts all later pairs, which then show up as untrue.
            for (std::size_t i = 0; i < seq.firsts.size() && i < csv.records.size(); ++i) {
                const std::string& message = seq.firsts[i];
                const std::int64_t at = messageTime(message);
                // Builds anew, from a reply's readings and the message's time, both the message
                // and the log record. Both must match to the character, so one reply has to
                // account for both.
                const auto madeFrom = [&](const SentReading& r) {
                    Linked meter = base;
                    meter.readings.fwdReading = r.fwd;
                    meter.readings.rflReading = r.rfl;
                    const vrx::MeterSample s = sampleAt(meter, at);
                    return vrx::logger::readingJson(s) == message && vrx::logRecord(s, regional) == csv.records[i];
                };
                // The 50 ms allow for a reply that the simulator noted just after the logger had
                // read it.
                switch (sourceOf(at, sent, madeFrom, 50)) {
                    case Source::latest: ++f.latest; break;
                    case Source::earlier: ++f.earlier; break;
                    case Source::later: ++f.later; break;
                    case Source::none:
                        ++f.untrue;
                        problem(m.name + " record " + std::to_string(i) + " is no reply sent: " + csv.records[i] +
                                " / " + message);
                        break;
                }
                // Compared as parsed JSON, so the order of the fields does not matter. A missing
                // line counts as a difference.
                if (i >= out.size() || out[i] != nlohmann::json::parse(message)) ++f.stdoutDiffers;
            }
            // Adds one for unequal counts, which also catches extra lines that no pair above
            // reaches.
            if (out.size() != csv.records.size()) f.stdoutDiffers += 1;
            std::vector<std::int64_t> times;
            for (const std::string& message : seq.firsts) times.push_back(messageTime(message));
            const auto gaps = unexplainedGaps(times, m.outages, maxGapMs, settleMs);
            f.gaps = gaps.size();
            if (!gaps.empty())
                problem(m.name + ": no record from " + vrx::logger::isoUtcTime(gaps.front().first) + " to " +
                        vrx::logger::isoUtcTime(gaps.front().second) + ", no fault then");
            for (const Outage& o : m.outages) {
                // The first record strictly after the fault's end: ended at 8000 with the next
                // record at 9100, it took 1100 ms. An outage with no later record adds nothing.
                const auto after = std::upper_bound(times.begin(), times.end(), o.toMs);
                if (after != times.end()) all.recoveryMaxMs = std::max(all.recoveryMaxMs, *after - o.toMs);
            }
            if (seq.firsts.size() != csv.records.size())
                problem(m.name + ": " + std::to_string(csv.records.size()) + " records, " +
                        std::to_string(seq.firsts.size()) + " messages");
            std::printf(
                "  %s: %zu records (%zu from the latest reply, %zu the one before, %zu one just after), "
                "%zu untrue, %zu torn, %zu unexplained pauses; %zu messages, %zu redelivered, %zu repeated, "
                "%zu out of order\n",
                m.name.c_str(), f.records, f.latest, f.earlier, f.later, f.untrue, f.torn, f.gaps, f.messages,
                f.redelivered, f.repeatedInSession, f.outOfOrder);
            all.records += f.records;
            all.latest += f.latest;
            all.earlier += f.earlier;
            all.later += f.later;
            all.untrue += f.untrue;
            all.torn += f.torn;
            all.lost += f.lost;
            all.stdoutDiffers += f.stdoutDiffers;
            all.messages += f.messages;
            all.redelivered += f.redelivered;
            all.repeatedInSession += f.repeatedInSession;
            all.outOfOrder += f.outOfOrder;
            all.dropped += f.dropped;
            all.gaps += f.gaps;
        }

        const long rssMax = rss.empty() ? -1 : *std::max_element(rss.begin(), rss.end());
        // The range includes the base sample itself, so the growth is never below 0 once there is
        // one. Samples of 9400, 9500 and 9450 from the base on give a growth of 100.
        const long rssAfterMax =
            rssAtWarmup < 0 ? -1 : *std::max_element(rss.begin() + static_cast<std::ptrdiff_t>(warmIndex), rss.end());
        const long growth = rssAtWarmup < 0 ? -1 : rssAfterMax - rssAtWarmup;
        std::string rssText;
        for (long kb : rss) rssText += " " + std::to_string(kb);

        std::printf("faults:");
        for (int k = 0; k < faultKinds; ++k)
            std::printf(" %s %d%s", faultNames[k], faults[k], k + 1 < faultKinds ? "," : "");
        std::printf("; broker restarts %d (%ld s away in all)\n", brokerRestarts, brokerAwaySeconds);
        std::printf(
            "records: %zu (%zu from the latest reply, %zu the one before, %zu one just after); "
            "untrue %zu, torn %zu, headers %s; %zu pauses over %lld ms without a fault; at most %lld ms "
            "from a fault's end to the next record\n",
            all.records, all.latest, all.earlier, all.later, all.untrue, all.torn, headersRight ? "right" : "WRONG",
            all.gaps, static_cast<long long>(maxGapMs), static_cast<long long>(all.recoveryMaxMs));
        std::printf(
            "messages: %zu first arrivals, %zu redelivered after a reconnection, %zu repeated on one "
            "connection, %zu out of order, %zu records without a message, %zu dropped counts; "
            "standard output differs %zu\n",
            all.messages, all.redelivered, all.repeatedInSession, all.outOfOrder, all.lost, all.dropped,
            all.stdoutDiffers);
        std::printf("logger RSS (kB, every %d s):%s\n", rssEvery, rssText.c_str());
        std::printf(
            "logger RSS: %ld kB after the warm-up of %lld s, %ld kB at most after it (growth %ld kB, bound "
            "%ld kB), %ld kB at most; %ld threads; %.1f s CPU in %d min (%.2f %%); exit %d\n",
            rssAtWarmup, static_cast<long long>(warmup.count()), rssAfterMax, growth, rssBoundKb, rssMax, threads, cpu,
            minutes, 100.0 * cpu / (minutes * 60.0), exitCode);
        // Without records > 0 an empty run would pass, since its counts are all zero. growth >= 0
        // refuses a run without a base sample. Redelivered messages are allowed, as QoS 1 promises
        // delivery at least once, and the recovery time is only printed.
        const bool ok = exitCode == 0 && headersRight && all.records > 0 && all.untrue == 0 && all.torn == 0 &&
                        all.lost == 0 && all.stdoutDiffers == 0 && all.messages == all.records &&
                        all.repeatedInSession == 0 && all.outOfOrder == 0 && all.dropped == 0 && all.gaps == 0 &&
                        growth >= 0 && growth <= rssBoundKb;
        if (!firstProblem.empty()) std::printf("first problem: %s\n", firstProblem.c_str());
        std::printf("logger soak: %s\n", ok ? "PASSED" : "FAILED");
        // Done while the rig still exists, because its files are to go with it when it is
        // destroyed on return.
        if (ok) ::unsetenv("VRX_KEEP_E2E_DIR");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Reached when the run could not be carried through; no figures are judged then, and the
        // files stay.
        std::printf("logger soak: FAILED: %s\n", e.what());
        return 1;
    }
}
