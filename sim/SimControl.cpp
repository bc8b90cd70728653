// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimControl.h"

#include <charconv>
#include <system_error>

namespace vrx {

namespace {

// Newlines are not stripped, only blanks, tabs and CR, so a line that ended in CR LF and was split
// at the LF still matches its command words. The result is a view into the caller's text, not a
// copy.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits off the first word; the rest keeps its inner blanks (values, injected text).
std::string_view firstWord(std::string_view& s) {
    s = trim(s);
    const auto sp = s.find_first_of(" \t");
    std::string_view word = s.substr(0, sp);
    s = sp == std::string_view::npos ? std::string_view() : trim(s.substr(sp + 1));
    return word;
}

// The whole of s must be a number: "12.5W" stops at the W and is refused. v may already have been
// written by then, so use it only after true.
bool parseDouble(std::string_view s, double& v) {
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Both bounds are inclusive. A number too large for int sets res.ec and is refused like any other
// bad text, as is "700ms", where parsing stops short of the end.
bool parseInt(std::string_view s, int& v, int lo, int hi) {
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size() && v >= lo && v <= hi;
}

// v is left alone on an unknown word. The onOff helper in applySimControl relies on this, since it
// passes the live fault field itself.
bool parseOnOff(std::string_view s, bool& v) {
    if (s == "on" || s == "1" || s == "yes") {
        v = true;
        return true;
    }
    if (s == "off" || s == "0" || s == "no") {
        v = false;
        return true;
    }
    return false;
}

SimControlResult ok(std::string m) { return {true, std::move(m)}; }
SimControlResult fail(std::string m) { return {false, std::move(m)}; }

}  // namespace

// On false, bytes holds whatever was decoded before the bad escape, so callers must drop it.
bool unescapeBytes(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        // A lone backslash at the end has nothing to name.
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case 'r': bytes.push_back('\r'); break;
            case 'n': bytes.push_back('\n'); break;
            case 't': bytes.push_back('\t'); break;
            case '\\': bytes.push_back('\\'); break;
            case 'x': {
                // i stands on the x, so both digits must lie at i + 1 and i + 2: "\x4" at the end
                // of the text is refused here.
                if (i + 2 >= text.size()) return false;
                unsigned v = 0;
                const char* first = text.data() + i + 1;
                const char* last = first + 2;
                auto res = std::from_chars(first, last, v, 16);
                // Comparing with last refuses a pair such as "4G", where from_chars succeeds after
                // one digit.
                if (res.ec != std::errc() || res.ptr != last) return false;
                bytes.push_back(static_cast<char>(v));
                // Leaves i on the second digit; the loop's own step then moves past it.
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

std::string escapeBytes(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // char may be signed, and a negative value would break both the range test and the table
        // index. Byte 0xE9 gives 14 and 9, hence "\xE9".
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\\') {
            // Doubled so that unescapeBytes can turn the result back into the same bytes.
            text += "\\\\";
        } else if (u < 0x20 || u >= 0x7f) {
            text += "\\x";
            text += hex[u >> 4];
            text += hex[u & 0xf];
        } else {
            text += c;
        }
    }
    return text;
}

// unplug and replug concern the PtyServer rather than the MeterSim, so applySimControl has no
// branch for them and answers them as unknown commands.
const char* simControlHelp() {
    return "  silent on|off          answer nothing\n"
           "  nosensor on|off        answer data requests with ERRsensor\n"
           "  setup ok|error|silent  how setup commands are answered\n"
           "  bang on|off            put ! in data replies\n"
           "  late MS                send replies MS milliseconds late (0: on time)\n"
           "  duplicate on|off       send every reply twice\n"
           "  split on|off           send replies byte by byte\n"
           "  noise N                N random bytes before every reply (0: none)\n"
           "  noiseany on|off        noise may hold any byte\n"
           "  fwd W | rfl W          fix a reading in W (fwd alone: rfl 1.5 % of it)\n"
           "  readings vary          go back to slowly varying readings\n"
           "  data TEXT | data normal  send D TEXT CR LF as every data reply, or readings again\n"
           "  config KEY VALUE       set (or add) a configuration line\n"
           "  unconfig KEY           drop a configuration line\n"
           "  inject TEXT            put TEXT on the line now (\\r \\n \\t \\\\ \\xHH escapes)\n"
           "  injectnoise N          put N random bytes on the line now\n"
           "  unplug | replug        close the terminal (cable out) or open a new one\n";
}

// Arguments are checked before anything is set, so a failed command leaves the meter's settings as
// they were. No lock is taken here: for a PtyServer's meter, call this from within withSim, which
// also wakes the loop to send what was injected.
SimControlResult applySimControl(MeterSim& sim, std::string_view line, std::int64_t nowMs) {
    std::string_view rest = line;
    const std::string_view cmd = firstWord(rest);
    // A reference, so assignments below change the meter's faults directly.
    auto& f = sim.faults();
    int n = 0;
    double v = 0;

    auto onOff = [&](bool& field, const char* what) {
        if (!parseOnOff(rest, field)) return fail(std::string(cmd) + " needs on or off");
        return ok(std::string(what) + (field ? " on" : " off"));
    };

    if (cmd.empty()) return fail("empty command");
    if (cmd == "silent") return onOff(f.silent, "silent");
    if (cmd == "nosensor") return onOff(f.noSensor, "no sensor");
    if (cmd == "bang") return onOff(f.bangInData, "! in data replies");
    if (cmd == "duplicate") return onOff(f.duplicate, "duplicate replies");
    if (cmd == "split") return onOff(f.splitBytes, "replies byte by byte");
    if (cmd == "noiseany") return onOff(f.noiseAnyByte, "noise of any byte");
    if (cmd == "setup") {
        if (rest == "ok")
            f.setup = MeterSim::SetupFault::none;
        else if (rest == "error")
            f.setup = MeterSim::SetupFault::errSetup;
        else if (rest == "silent")
            f.setup = MeterSim::SetupFault::silent;
        else
            return fail("setup needs ok, error or silent");
        return ok("setup commands: " + std::string(rest));
    }
    if (cmd == "late") {
        if (!parseInt(rest, n, 0, 600000)) return fail("late needs milliseconds, 0 to 600000");
        f.lateMs = n;
        return ok("replies " + std::to_string(n) + " ms late");
    }
    // Both take the same count, but noise stores it for later replies while injectnoise acts once,
    // at nowMs. The noiseany setting applies to the injected bytes too.
    if (cmd == "noise" || cmd == "injectnoise") {
        if (!parseInt(rest, n, 0, 100000)) return fail(std::string(cmd) + " needs a byte count, 0 to 100000");
        if (cmd == "noise") {
            f.noiseBytes = n;
            return ok(std::to_string(n) + " noise bytes before every reply");
        }
        sim.injectNoise(n, f.noiseAnyByte, nowMs);
        return ok("injected " + std::to_string(n) + " noise bytes");
    }
    if (cmd == "fwd" || cmd == "rfl") {
        if (!parseDouble(rest, v)) return fail(std::string(cmd) + " needs watts");
        // setReadings takes both values, so the current pair is fetched first and only the named
        // one replaced. While readings vary, "fwd 100" also sets the reflected one to 1.5; once
        // they are fixed, it leaves the reflected one as it is.
        auto [fwd, rfl] = sim.readingsAt(nowMs);
        if (cmd == "fwd") {
            // Fixing the forward reading alone keeps the usual 1.5 % reflected with it.
            if (!sim.readingsFixed()) rfl = 0.015 * v;
            fwd = v;
        } else {
            // The forward reading is pinned at its value for nowMs.
            rfl = v;
        }
        sim.setReadings(fwd, rfl);
        return ok(std::string(cmd) + " " + std::string(rest) + " W");
    }
    if (cmd == "readings") {
        if (rest != "vary") return fail("readings needs vary");
        sim.clearReadings();
        return ok("readings vary");
    }
    if (cmd == "data") {
        // The bare word is reserved for going back to readings; to send it as text, escape a
        // letter, as in "\x6eormal".
        if (rest == "normal") {
            sim.setDataBody(std::nullopt);
            return ok("data replies carry readings");
        }
        std::string body;
        if (!unescapeBytes(rest, body)) return fail("bad escape in data text");
        sim.setDataBody(body);
        // Echoes the text as typed, still escaped, so no control bytes get into the message.
        return ok("data replies: D" + std::string(rest));
    }
    if (cmd == "config") {
        // Taking the key moves rest on to the value, which may hold inner blanks or be empty.
        const std::string key(firstWord(rest));
        if (key.empty()) return fail("config needs KEY VALUE");
        sim.setConfig(key, std::string(rest));
        return ok("C" + key + "=" + std::string(rest));
    }
    if (cmd == "unconfig") {
        // All of the rest is the key here, and the answer is ok without checking that such a line
        // existed.
        if (rest.empty()) return fail("unconfig needs KEY");
        sim.removeConfig(std::string(rest));
        return ok("no " + std::string(rest) + " line");
    }
    if (cmd == "inject") {
        std::string bytes;
        if (!unescapeBytes(rest, bytes)) return fail("bad escape in inject text");
        sim.inject(bytes, nowMs);
        // Counts decoded bytes: "ERRsensor\r\n" reports 11.
        return ok("injected " + std::to_string(bytes.size()) + " bytes");
    }
    return fail("unknown command: " + std::string(cmd));
}

}  // namespace vrx
