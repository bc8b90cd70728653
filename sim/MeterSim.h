// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated Model 4689 meter as logic: command bytes in, reply bytes out, with its
// configuration, its readings, its 20 setups and switches for the faults a real meter, a
// cable or a noisy line produce. It owns no device and no clock: the caller passes the time
// with every call and takes the reply bytes whose time has come (PtyServer serves it on a
// pseudo-terminal; tests drive it directly).
//
// Commands it understands (what the program writes):
//   "I"              -> "4689 ..." CR LF
//   "C"              -> one "C" key "=" value CR LF per configuration line
//   "D"              -> "D" flag fwd "," rfl CR LF   (or "ERRsensor" CR LF without a sensor)
//   "SGET," n CR     -> "SGET," n "," setup line CR
//   "SSTO," n "," line CR -> stores the line, "SOK" CR
// A setup command the meter cannot carry out (bad number) gets "ERRsetup" CR LF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx {

class MeterSim {
public:
    static constexpr int setupCount = 20;
    // A numbered setup command longer than this is dropped whole (memory stays bounded
    // whatever the line sends; the program's longest is 5 + 255 + 1 bytes).
    static constexpr std::size_t maxCommandLength = 1024;
    // The received-bytes log keeps at most this many of the newest bytes.
    static constexpr std::size_t maxReceivedLog = 1 << 20;

    enum class SetupFault {
        none,      // answer setup commands normally
        errSetup,  // answer every setup command with "ERRsetup" CR LF
        silent,    // answer setup commands with nothing
    };

    struct Faults {
        bool silent = false;    // answer nothing at all
        bool noSensor = false;  // "ERRsensor" CR LF in place of data replies
        SetupFault setup = SetupFault::none;
        bool bangInData = false;  // data replies carry "!" (the meter asks to be re-read)
        int lateMs = 0;           // every reply goes out this much later
        bool duplicate = false;   // every reply is sent twice
        bool splitBytes = false;  // replies go out byte by byte, splitGapMs apart
        int splitGapMs = 2;
        int noiseBytes = 0;         // random bytes put on the line before every reply
        bool noiseAnyByte = false;  // noise may hold any byte (else none that starts a reply)
    };

    MeterSim();

    // --- configuration lines, answered to "C" in this order -------------------------
    // Defaults: fwdFullScale 100, fwdRflRatio 10, DynRange 30, offset 0, Features 195
    // (forward, reflected, average and peak modes), elemType 1, measType 1, setupNum 1.
    // Values are text so that a test can also send values that do not convert.
    void setConfig(const std::string& key, const std::string& value);  // replaces or appends
    void removeConfig(const std::string& key);
    std::optional<std::string> config(const std::string& key) const;
    const std::vector<std::pair<std::string, std::string>>& configLines() const { return config_; }
    void setConfigLines(std::vector<std::pair<std::string, std::string>> lines) { config_ = std::move(lines); }

    // --- readings ------------------------------------------------------------------
    // Fixed readings in W; until set (or after clearReadings) they vary slowly with time
    // so that a user sees the panel live.
    void setReadings(double fwd, double rfl);
    void clearReadings();
    bool readingsFixed() const { return readings_.has_value(); }
    std::pair<double, double> readingsAt(std::int64_t nowMs) const;
    // The character that follows "D" in a data reply.
    void setDataFlag(char flag) { dataFlag_ = flag; }
    // When set, data replies carry this body ("D" + body + CR LF) in place of readings.
    void setDataBody(std::optional<std::string> body) { dataBody_ = std::move(body); }
    void setIdentity(std::string text) { identity_ = std::move(text); }  // after "4689"

    // --- setups ----------------------------------------------------------------------
    // Setup n (1 to 20) is held as its setup line (no number), 8-bit text, verbatim.
    const std::string& setupLine(int n) const { return setups_.at(static_cast<std::size_t>(n - 1)); }
    void setSetupLine(int n, std::string line) { setups_.at(static_cast<std::size_t>(n - 1)) = std::move(line); }
    static std::string defaultSetupLine(int n);
    // Setup file: one setup line per line, CR LF after each, setup 1 first. Loading takes the
    // first 20 lines (LF or CR LF ends a line) and keeps the setups beyond a short file.
    // Both return false with a reason in error when the file cannot be read or written.
    bool loadSetups(const std::string& path, std::string& error);
    bool saveSetups(const std::string& path, std::string& error) const;
    // The text of the store acknowledgement and the head of a fetch reply, so that tests can
    // offer the program the other forms a meter may send ("sok", "S OK ", "S GET,").
    void setStoreAck(std::string text) { storeAck_ = std::move(text); }
    void setFetchHead(std::string text) { fetchHead_ = std::move(text); }

    // --- faults ----------------------------------------------------------------------
    Faults& faults() { return faults_; }
    const Faults& faults() const { return faults_; }
    void seedNoise(std::uint32_t seed) { rng_.seed(seed); }

    // --- the wire --------------------------------------------------------------------
    // Bytes from the program, at time nowMs (monotonic milliseconds).
    void receive(std::string_view bytes, std::int64_t nowMs);
    // Puts bytes on the line now (after what is already queued), whatever the faults.
    void inject(std::string_view bytes, std::int64_t nowMs);
    // Queues count random noise bytes now.
    void injectNoise(int count, bool anyByte, std::int64_t nowMs);
    // Reply bytes whose time has come, in order; a later chunk never overtakes an earlier one.
    std::string takeDue(std::int64_t nowMs);
    // When the next queued byte is due; empty when nothing is queued.
    std::optional<std::int64_t> nextDue() const;
    bool hasOutput() const { return !out_.empty(); }
    void clearOutput();
    // A fresh connection: forget a half-received command and queued replies.
    void reset();

    // Every byte received, oldest first (bounded to the newest maxReceivedLog bytes).
    const std::string& receivedLog() const { return received_; }
    void clearReceivedLog() { received_.clear(); }
    // How many of each command were answered or ignored since construction.
    struct Counters {
        int interrogations = 0, configRequests = 0, dataRequests = 0, fetches = 0, stores = 0;
    };
    const Counters& counters() const { return counters_; }

private:
    void handleByte(char c, std::int64_t nowMs);
    void handleSetupCommand(const std::string& cmd, std::int64_t nowMs);
    void reply(const std::string& bytes, std::int64_t nowMs);
    void queue(std::string bytes, std::int64_t dueMs);
    std::string noise(int count, bool anyByte);
    std::string dataReply(std::int64_t nowMs) const;

    struct Chunk {
        std::int64_t dueMs;
        std::string bytes;
    };

    std::vector<std::pair<std::string, std::string>> config_;
    std::optional<std::pair<double, double>> readings_;
    std::optional<std::string> dataBody_;
    char dataFlag_ = ' ';
    std::string identity_ = " VRX simulator 1.0";
    std::array<std::string, setupCount> setups_;
    std::string storeAck_ = "SOK";
    std::string fetchHead_ = "SGET,";
    Faults faults_;
    std::mt19937 rng_{4689};

    bool inCommand_ = false;    // gathering an "S..." command up to its CR
    bool dropCommand_ = false;  // the command grew too long: drop it at its CR
    std::string command_;
    std::deque<Chunk> out_;  // FIFO, due times never decrease
    std::string received_;
    Counters counters_;
};

}  // namespace vrx
