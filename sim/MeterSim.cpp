// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterSim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <system_error>

namespace vrx {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // ASCII letters only and free of the locale, so bytes above 0x7F in 8-bit text compare as
        // they are.
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// Watts with four decimals and the period, whatever the locale.
std::string formatReading(double value) {
    // The buffer bounds the length: a value too long to fit in fixed notation makes to_chars fail
    // and is sent as "0". 0.75 gives "0.7500".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

// A setup number as the program writes it: decimal digits, 1 to 20.
std::optional<int> parseSetupNumber(std::string_view text) {
    int n = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be the number: from_chars stops at the first other character, so "7 "
    // and "7x" fail on res.ptr, "+7" and empty text on res.ec, and "0" and "21" on the range.
    // Callers may then index the setups with the result unchecked.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || n < 1 || n > MeterSim::setupCount)
        return std::nullopt;
    return n;
}

}  // namespace

// The order of the list is the order of the lines in the answer to "C".
MeterSim::MeterSim()
    : config_{{"fwdFullScale", "100"}, {"fwdRflRatio", "10"}, {"DynRange", "30"}, {"offset", "0"},
              {"Features", "195"},     {"elemType", "1"},     {"measType", "1"},  {"setupNum", "1"}} {
    for (int n = 1; n <= setupCount; ++n) setSetupLine(n, defaultSetupLine(n));
}

std::string MeterSim::defaultSetupLine(int n) {
    // Plain ASCII setups a user can recognise in the editor: name, protect, three losses and
    // the coupler offset, frequency range, sensor type, element types, forward scale,
    // comment, password (empty: unlocked).
    const std::string num = std::to_string(n);
    return "\"Setup " + num + "\",N,0.5,0,0.1,0,\"1.8-30\",\"DPS\",\"100W\",100,\"bench " + num + "\",\"\"";
}

void MeterSim::setConfig(const std::string& key, const std::string& value) {
    // Only the first line with the key changes, and it keeps its place in the answer. This is also
    // the one config() returns, should setConfigLines have brought the key in twice.
    for (auto& kv : config_) {
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    }
    config_.emplace_back(key, value);
}

void MeterSim::removeConfig(const std::string& key) {
    // Takes out each line with the key, repeated ones too; an absent key changes nothing.
    std::erase_if(config_, [&](const auto& kv) { return kv.first == key; });
}

std::optional<std::string> MeterSim::config(const std::string& key) const {
    for (const auto& kv : config_)
        if (kv.first == key) return kv.second;
    return std::nullopt;
}

void MeterSim::setReadings(double fwd, double rfl) { readings_ = std::make_pair(fwd, rfl); }

void MeterSim::clearReadings() { readings_.reset(); }

std::pair<double, double> MeterSim::readingsAt(std::int64_t nowMs) const {
    if (readings_) return *readings_;
    // About 50 W forward drifting by +-20 W over half a minute, and a reflected power of
    // 1 to 2 % of it: a live but plausible transmitter into a good load.
    const double t = static_cast<double>(nowMs) / 1000.0;
    // Time 0 gives 50 W forward and 0.75 W reflected; at 7500 ms the first sine peaks and forward
    // is 70 W. The periods of 30 s and 47 s differ so that the ratio does not move in step with
    // the power.
    const double fwd = 50.0 + 20.0 * std::sin(2.0 * std::numbers::pi * t / 30.0);
    const double rfl = fwd * (0.015 + 0.005 * std::sin(2.0 * std::numbers::pi * t / 47.0));
    return {fwd, rfl};
}

bool MeterSim::loadSetups(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + " for reading";
        return false;
    }
    // Lines beyond this length are cut: a stray binary file must not fill memory.
    constexpr std::size_t maxLine = 4096;
    int n = 1;
    std::string line;
    char c;
    bool any = false;
    // Ends the current line, whether at its LF or at the end of the file. An empty line is stored
    // as an empty setup and still uses up a number.
    auto finish = [&] {
        if (!line.empty() && line.back() == CR) line.pop_back();
        setSetupLine(n++, line);
        line.clear();
        any = false;
    };
    // The count is tested before a byte is read, so n never passes 20 into setSetupLine, whose
    // at() would throw, and the rest of a longer file stays unread.
    while (n <= setupCount && in.get(c)) {
        if (c == LF) {
            finish();
            continue;
        }
        any = true;
        if (line.size() < maxLine) line.push_back(c);
    }
    if (n <= setupCount && any)  // a last line without its line end
        finish();
    // Reaching the end of the file sets only eof and fail; bad means that reading itself failed.
    if (in.bad()) {
        error = "error reading " + path;
        return false;
    }
    return true;
}

bool MeterSim::saveSetups(const std::string& path, std::string& error) const {
    // Write beside the target and rename, so that a failed save leaves the old file whole.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot open " + tmp + " for writing";
            return false;
        }
        for (const auto& line : setups_) {
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.write("\r\n", 2);
        }
        // Buffered bytes may fail only when they are written out, so flush before the test;
        // otherwise a full disk could go unnoticed and the rename would replace a good file. The
        // block then closes the stream ahead of the rename.
        out.flush();
        if (!out) {
            error = "error writing " + tmp;
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + tmp + " to " + path;
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

void MeterSim::receive(std::string_view bytes, std::int64_t nowMs) {
    // The log takes the bytes before any fault is looked at, so it also shows what a silent meter
    // was sent.
    received_.append(bytes);
    if (received_.size() > maxReceivedLog) received_.erase(0, received_.size() - maxReceivedLog);
    for (char c : bytes) handleByte(c, nowMs);
}

void MeterSim::handleByte(char c, std::int64_t nowMs) {
    // A command half gathered when the fault is switched on is forgotten and does not resume when
    // it is switched off.
    if (faults_.silent) {
        inCommand_ = false;
        command_.clear();
        return;
    }
    // Inside a setup command each byte up to CR is text, so an "I", "C" or "D" in a setup's name
    // does not trigger a reply. Past the length limit the bytes are still consumed up to the CR,
    // so that the tail of a dropped command is not read as new commands.
    if (inCommand_) {
        if (c != CR) {
            if (command_.size() < maxCommandLength)
                command_.push_back(c);
            else
                dropCommand_ = true;
            return;
        }
        inCommand_ = false;
        if (!dropCommand_) handleSetupCommand(command_, nowMs);
        dropCommand_ = false;
        command_.clear();
        return;
    }
    switch (c) {
        case 'I':
            ++counters_.interrogations;
            reply("4689" + identity_ + "\r\n", nowMs);
            break;
        case 'C':
            ++counters_.configRequests;
            // Each line is a reply of its own, so noise and duplication apply per line; with no
            // configuration lines nothing is sent.
            for (const auto& [key, value] : config_) reply("C" + key + "=" + value + "\r\n", nowMs);
            break;
        case 'D':
            ++counters_.dataRequests;
            reply(faults_.noSensor ? std::string("ERRsensor\r\n") : dataReply(nowMs), nowMs);
            break;
        case 'S':
            inCommand_ = true;
            dropCommand_ = false;
            command_.clear();
            break;
        default: break;  // the meter ignores what it does not know (CR, LF, noise)
    }
}

std::string MeterSim::dataReply(std::int64_t nowMs) const {
    // A set body replaces flag and readings alike, so bangInData has no effect then. The missing
    // sensor fault still wins, since handleByte tests it first.
    if (dataBody_) return "D" + *dataBody_ + "\r\n";
    const auto [fwd, rfl] = readingsAt(nowMs);
    const char flag = faults_.bangInData ? '!' : dataFlag_;
    return std::string("D") + flag + formatReading(fwd) + "," + formatReading(rfl) + "\r\n";
}

// Gets the command without its leading "S" and its CR, for example "GET,3" or "STO,3," and the
// setup line. GET and STO match in either case; the "S" before them had to be a capital.
void MeterSim::handleSetupCommand(const std::string& cmd, std::int64_t nowMs) {
    const std::string_view text(cmd);
    const auto comma = text.find(',');
    // Without a comma the head is the whole text, so a bare "GET" is counted as a fetch before it
    // is refused.
    const std::string_view head = text.substr(0, comma);
    const bool isFetch = equalsNoCase(head, "GET");
    const bool isStore = equalsNoCase(head, "STO");
    if (isFetch) ++counters_.fetches;
    if (isStore) ++counters_.stores;
    if (faults_.setup == SetupFault::silent) return;
    const std::string errSetup = "ERRsetup\r\n";
    if (faults_.setup == SetupFault::errSetup || comma == std::string_view::npos || (!isFetch && !isStore)) {
        reply(errSetup, nowMs);
        return;
    }
    const std::string_view rest = text.substr(comma + 1);
    if (isFetch) {
        const auto n = parseSetupNumber(rest);
        if (!n) {
            reply(errSetup, nowMs);
            return;
        }
        // The number is written anew from its value, so "GET,07" is answered with 7. Fetch replies
        // and store acknowledgements end in CR alone, the error replies in CR LF.
        reply(fetchHead_ + std::to_string(*n) + "," + setupLine(*n) + "\r", nowMs);
        return;
    }
    const auto comma2 = rest.find(',');
    const auto n = parseSetupNumber(rest.substr(0, comma2));
    if (!n || comma2 == std::string_view::npos) {
        reply(errSetup, nowMs);
        return;
    }
    // Only the comma after the number is a separator; the setup line keeps its own commas and is
    // stored unchecked, even when empty.
    setSetupLine(*n, std::string(rest.substr(comma2 + 1)));
    reply(storeAck_ + "\r", nowMs);
}

void MeterSim::reply(const std::string& bytes, std::int64_t nowMs) {
    const int copies = faults_.duplicate ? 2 : 1;
    // A negative delay counts as none, so a reply is never due before its command.
    const std::int64_t base = nowMs + std::max(0, faults_.lateMs);
    for (int k = 0; k < copies; ++k) {
        if (faults_.noiseBytes > 0) queue(noise(faults_.noiseBytes, faults_.noiseAnyByte), base);
        if (faults_.splitBytes) {
            // With a gap of 2, the four bytes of "SOK" CR sent at 100 are due at 100, 102, 104 and
            // 106. A gap below 1 is raised to 1 to keep the bytes apart.
            const int gap = std::max(1, faults_.splitGapMs);
            std::int64_t due = base;
            for (char c : bytes) {
                queue(std::string(1, c), due);
                due += gap;
            }
        } else {
            queue(bytes, base);
        }
    }
}

void MeterSim::inject(std::string_view bytes, std::int64_t nowMs) { queue(std::string(bytes), nowMs); }

void MeterSim::injectNoise(int count, bool anyByte, std::int64_t nowMs) { queue(noise(count, anyByte), nowMs); }

std::string MeterSim::noise(int count, bool anyByte) {
    // Without anyByte, noise holds no byte that can start a reply the program listens for
    // ("4689", "C", "D"/"d", "ERR"/"err", "S"/"s"), so a working link must shrug it off.
    static constexpr std::string_view quiet =
        " !\"#$%&'()*+,-./01235789:;<=>?@ABFGHIJKLMNOPQRTUVWXYZ[\\]^_`abfghijklmnopqrtuvwxyz{|}~\x7f";
    std::string s;
    // A negative count must become 0 before the cast, or it would turn into a huge size. The
    // generator starts from a fixed seed, so a run can be repeated.
    s.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        if (anyByte)
            s.push_back(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng_)));
        else
            s.push_back(quiet[std::uniform_int_distribution<std::size_t>(0, quiet.size() - 1)(rng_)]);
    }
    return s;
}

void MeterSim::queue(std::string bytes, std::int64_t dueMs) {
    // Empty chunks are left out, so that hasOutput() and nextDue() speak only of real bytes.
    if (bytes.empty()) return;
    // Keeps due times from decreasing: with the last chunk due at 106, one asked for at 100 is
    // moved to 106. takeDue and nextDue rely on this when they look at the front alone.
    if (!out_.empty()) dueMs = std::max(dueMs, out_.back().dueMs);
    out_.push_back({dueMs, std::move(bytes)});
}

std::string MeterSim::takeDue(std::int64_t nowMs) {
    std::string s;
    while (!out_.empty() && out_.front().dueMs <= nowMs) {
        s += out_.front().bytes;
        out_.pop_front();
    }
    return s;
}

std::optional<std::int64_t> MeterSim::nextDue() const {
    if (out_.empty()) return std::nullopt;
    return out_.front().dueMs;
}

void MeterSim::clearOutput() { out_.clear(); }

// Setups, configuration, readings, faults, counters and the received log all outlast a
// reconnection.
void MeterSim::reset() {
    clearOutput();
    inCommand_ = false;
    dropCommand_ = false;
    command_.clear();
}

}  // namespace vrx
