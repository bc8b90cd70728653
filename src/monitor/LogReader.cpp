// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/LogReader.h"

#include "base/LogFormat.h"
#include "base/UserFile.h"
#include "monitor/TrendData.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <unistd.h>

namespace vrx {

namespace {

// No record comes near this; a longer line is junk and is not kept.
constexpr std::size_t maxLineLength = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int countChar(std::string_view pattern, char c) {
    return static_cast<int>(std::count(pattern.begin(), pattern.end(), c));
}

// The text up to the (n+1)th field separator from `pos`, and `pos` past that separator; false
// when there are not that many.
bool takeFields(std::string_view line, char fieldSep, std::size_t& pos, int inside, std::string_view& field) {
    std::size_t end = pos;
    for (int k = 0; k <= inside; ++k) {
        end = line.find(fieldSep, end);
        if (end == std::string_view::npos) return false;
        if (k < inside) ++end;
    }
    field = line.substr(pos, end - pos);
    pos = end + 1;
    return true;
}

bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// "E5", "E-3", "E+12" at the end of a mantissa.
bool isExponent(std::string_view s) {
    if (s.size() < 2 || s[0] != 'E') return false;
    s.remove_prefix(1);
    if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
    return allDigits(s);
}

// Splits "1234E5" into "1234" and "E5"; no exponent: all of it and "".
void splitExponent(std::string_view s, std::string_view& digits, std::string_view& exponent) {
    const std::size_t e = s.find('E');
    digits = s.substr(0, e);
    exponent = e == std::string_view::npos ? std::string_view{} : s.substr(e);
}

bool toDouble(std::string_view intPart, std::string_view fraction, std::string_view exponent, double& out) {
    char buf[64];
    if (intPart.size() + fraction.size() + exponent.size() + 2 > sizeof buf) return false;
    std::size_t n = 0;
    auto put = [&](std::string_view part) {
        // An empty view may have no storage at all: nothing to copy then.
        if (!part.empty()) std::memcpy(buf + n, part.data(), part.size());
        n += part.size();
    };
    put(intPart);
    if (!fraction.empty()) {
        buf[n++] = '.';
        put(fraction);
    }
    put(exponent);
    const auto r = std::from_chars(buf, buf + n, out);
    return r.ec == std::errc() && r.ptr == buf + n;
}

bool isIntPart(std::string_view s) {
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    return allDigits(s);
}

// One number field with `decimals` decimals in its regular form, or in the scientific form
// fixedText uses for large values (mantissa without trailing zeros, "E", exponent).
bool parseNumber(std::string_view intPart, std::string_view fraction, bool hasFraction, int decimals, double& out) {
    std::string_view intDigits, intExp;
    splitExponent(intPart, intDigits, intExp);
    if (!isIntPart(intDigits)) return false;
    if (!hasFraction) {
        // "1E10": scientific without a fraction; a regular number always has its decimals.
        return !intExp.empty() && isExponent(intExp) && toDouble(intDigits, {}, intExp, out);
    }
    if (!intExp.empty()) return false;
    std::string_view fracDigits, exp;
    splitExponent(fraction, fracDigits, exp);
    if (!allDigits(fracDigits)) return false;
    if (exp.empty()) {
        if (static_cast<int>(fracDigits.size()) != decimals) return false;
    } else if (!isExponent(exp)) {
        return false;
    }
    return toDouble(intDigits, fracDigits, exp, out);
}

}  // namespace

std::int64_t localToUtcMs(const LocalDateTime& when) {
    std::tm tm{};
    tm.tm_year = when.year - 1900;
    tm.tm_mon = when.month - 1;
    tm.tm_mday = when.day;
    tm.tm_hour = when.hour;
    tm.tm_min = when.minute;
    tm.tm_sec = when.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return static_cast<std::int64_t>(t) * 1000 + when.millisecond;
}

LogLineReader::LogLineReader(RegionalSettings regional) : regional_(std::move(regional)) {
    for (int k = 0; k < 2; ++k) {
        dateSeps_[k] = countChar(regional_.shortDateFormat, k ? ';' : ',');
        timeSeps_[k] = countChar(regional_.longTimeFormat, k ? ';' : ',');
    }
    semicolonHeader_ = std::string(logHeader);
    std::replace(semicolonHeader_.begin(), semicolonHeader_.end(), ',', ';');
    for (std::string sep : {regional_.decimalSeparator, std::string("."), std::string(",")})
        if (!sep.empty() && std::find(separators_.begin(), separators_.end(), sep) == separators_.end())
            separators_.push_back(sep);
}

LogLineReader::Kind LogLineReader::readLine(std::string_view line, StoreSample& out) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return Kind::blank;
    // A header: the program's own, also after a byte order mark another editor put there.
    std::string_view h = line;
    if (h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3);
    if (h == logHeader || h == semicolonHeader_) return Kind::header;
    // The separator that fitted last time first: a file has one, unless logs written under
    // two regional settings were appended to one another.
    if (!lastSeparator_.empty() && readRecord(line, lastSeparator_, out)) return Kind::record;
    for (const auto& sep : separators_) {
        if (sep == lastSeparator_) continue;
        if (readRecord(line, sep, out)) {
            lastSeparator_ = sep;
            return Kind::record;
        }
    }
    return Kind::skipped;
}

bool LogLineReader::readRecord(std::string_view line, const std::string& sep, StoreSample& out) {
    // Fields between commas, or between semicolons where the log's decimal separator is a
    // comma (logs of earlier versions have commas there as well: see below).
    const char fieldSep = line.find(';') != std::string_view::npos ? ';' : ',';
    const int k = fieldSep == ';' ? 1 : 0;
    std::size_t pos = 0;
    std::string_view dateText, timeText;
    if (!takeFields(line, fieldSep, pos, dateSeps_[k], dateText)) return false;
    if (!takeFields(line, fieldSep, pos, timeSeps_[k], timeText)) return false;
    LocalDateTime when;
    if (!parseDateTime(regional_.shortDateFormat, dateText, regional_, when)) return false;
    if (!parseDateTime(regional_.longTimeFormat, timeText, regional_, when)) return false;

    // The eight number fields: split at every field separator.
    std::array<std::string_view, 2 * logNumberFields + 1> tokens;
    std::size_t count = 0;
    std::string_view rest = line.substr(pos);
    while (true) {
        if (count == tokens.size()) return false;
        const std::size_t comma = rest.find(fieldSep);
        tokens[count++] = rest.substr(0, comma);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::array<double, logNumberFields> values;
    std::size_t t = 0;
    // A comma as decimal separator between comma-separated fields: an older log's record.
    const bool commaDecimals = sep == "," && fieldSep == ',';
    for (int f = 0; f < logNumberFields; ++f) {
        values[f] = std::numeric_limits<double>::quiet_NaN();
        if (t >= count) return false;
        const std::string_view tok = tokens[t];
        if (tok.empty()) {  // a field that does not apply
            ++t;
            continue;
        }
        int decimals = logFieldDecimals[f];
        if (commaDecimals) {
            // The integer part, then the decimals as the next token; "1E10" stands alone.
            if (tok.find('E') != std::string_view::npos) {
                if (!parseNumber(tok, {}, false, decimals, values[f])) return false;
                ++t;
                continue;
            }
            if (t + 1 >= count) return false;
            const std::string_view frac = tokens[t + 1];
            if (f == 0 && frac.size() == static_cast<std::size_t>(logFwdOnlyDecimals)) decimals = logFwdOnlyDecimals;
            if (!parseNumber(tok, frac, true, decimals, values[f])) return false;
            t += 2;
        } else {
            const std::size_t at = tok.find(sep);
            if (at == std::string_view::npos) {
                if (!parseNumber(tok, {}, false, decimals, values[f])) return false;
            } else {
                const std::string_view frac = tok.substr(at + sep.size());
                if (f == 0 && frac.size() == static_cast<std::size_t>(logFwdOnlyDecimals))
                    decimals = logFwdOnlyDecimals;
                if (!parseNumber(tok.substr(0, at), frac, true, decimals, values[f])) return false;
            }
            ++t;
        }
    }
    if (t != count) return false;
    // The fields come in the groups that the meter's features fill: a dBm needs its watts
    // (the dBm alone may be empty, when it had no value), the match figures need both powers.
    const bool fwd = !std::isnan(values[0]);
    const bool rfl = !std::isnan(values[2]);
    if ((!fwd && !std::isnan(values[1])) || (!rfl && !std::isnan(values[3]))) return false;
    for (int f = 4; f < logNumberFields; ++f)
        if (!std::isnan(values[f]) && !(fwd && rfl)) return false;

    // Local time to UTC: the zone rules once per hour of the file.
    LocalDateTime hourStart = when;
    hourStart.minute = hourStart.second = hourStart.millisecond = 0;
    if (!cacheValid_ || hourStart.year != cachedHour_.year || hourStart.month != cachedHour_.month ||
        hourStart.day != cachedHour_.day || hourStart.hour != cachedHour_.hour) {
        cachedHour_ = hourStart;
        cachedHourMs_ = localToUtcMs(hourStart);
        cacheValid_ = true;
    }
    out = StoreSample{};
    out.utcMs = cachedHourMs_ + (when.minute * 60 + when.second) * 1000 + when.millisecond;
    out.flags = sampleData;
    if (fwd) out.flags |= sampleHasFwd;
    if (rfl) out.flags |= sampleHasRfl;
    static constexpr Channel order[logNumberFields] = {chFwdPower, chFwdDbm, chRflPower, chRflDbm,
                                                       chMatchEff, chRho,    chVswr,     chReturnLoss};
    for (int f = 0; f < logNumberFields; ++f) out.values[order[f]] = static_cast<float>(values[f]);
    return true;
}

LogFileLoader::LogFileLoader(std::string path, const RegionalSettings& regional, TrendData& target)
    : path_(std::move(path)), reader_(regional), target_(target) {}

LogFileLoader::~LogFileLoader() {
    if (file_) std::fclose(file_);
}

bool LogFileLoader::open() {
    // Only a regular file, and only as much of it as there was when opening began: a pipe
    // or a device would hold the window (or never end), a file still growing would too.
    UserFile opened = openUserFileForReading(path_);
    if (opened.ok()) {
        file_ = ::fdopen(opened.fd, "rb");
        if (!file_) {
            opened.error = std::strerror(errno);
            ::close(opened.fd);
        }
    }
    if (!file_) {
        error_ = opened.error;
        verdict_ = Verdict::failed;
        return false;
    }
    size_ = opened.size;
    lineBase_ = target_.store.endIndex();
    return true;
}

double LogFileLoader::progress() const {
    if (verdict_ != Verdict::reading) return 1.0;
    return size_ ? std::min(1.0, static_cast<double>(read_) / static_cast<double>(size_)) : 0.0;
}

bool LogFileLoader::step(std::size_t bytes) {
    if (verdict_ != Verdict::reading || !file_) return false;
    std::vector<char> buf(std::max<std::size_t>(bytes, 4096));
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size_ - read_));
    const std::size_t got = want ? std::fread(buf.data(), 1, want, file_) : 0;
    if (got == 0) {
        if (std::ferror(file_)) {
            error_ = std::strerror(errno);
            verdict_ = Verdict::failed;
            return false;
        }
        // The last line may have no line end (a torn record).
        if (!pending_.empty() || overlong_) line(pending_, pendingStart_);
        finish();
        return false;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < got; ++i) {
        if (buf[i] != '\n') continue;
        const std::uint64_t lineStart = pending_.empty() && !overlong_ ? read_ + start : pendingStart_;
        if (pending_.empty() && !overlong_) {
            line(std::string_view(buf.data() + start, i - start), lineStart);
        } else {
            if (!overlong_) pending_.append(buf.data() + start, i - start);
            line(pending_, lineStart);
        }
        pending_.clear();
        overlong_ = false;
        start = i + 1;
        if (verdict_ != Verdict::reading) return false;
    }
    if (start < got) {
        if (pending_.empty() && !overlong_) pendingStart_ = read_ + start;
        if (!overlong_) pending_.append(buf.data() + start, got - start);
        if (pending_.size() > maxLineLength) {
            overlong_ = true;
            pending_.clear();
        }
    }
    read_ += got;
    return true;
}

void LogFileLoader::line(std::string_view text, std::uint64_t offset) {
    ++lineNumber_;
    StoreSample s;
    LogLineReader::Kind kind = LogLineReader::Kind::skipped;
    if (!overlong_ && text.size() <= maxLineLength) kind = reader_.readLine(text, s);
    switch (kind) {
        case LogLineReader::Kind::blank: return;
        case LogLineReader::Kind::header:
            if (!sawHeader_) {
                headerText_ = std::string(text);
                if (!headerText_.empty() && headerText_.back() == '\r') headerText_.pop_back();
            }
            sawHeader_ = true;
            break;
        case LogLineReader::Kind::record:
            ++records_;
            addSample(s, offset);
            break;
        case LogLineReader::Kind::skipped:
            ++skipped_;
            if (firstSkipped_ == 0) firstSkipped_ = lineNumber_;
            break;
    }
    ++nonBlank_;
    // Neither a header nor a record among the first lines: not one of our logs. Another
    // program's CSV is told so at once instead of being read to its end.
    if (!sawHeader_ && records_ == 0 && nonBlank_ >= 20) verdict_ = Verdict::notALog;
}

void LogFileLoader::addSample(const StoreSample& s, std::uint64_t offset) {
    if (records_ > 1) {
        const std::int64_t delta = s.utcMs - lastMs_;
        if (interval_ == 0 && delta > 0) {
            // The interval between records: the median of the first few steps.
            firstDeltas_.push_back(delta);
            if (firstDeltas_.size() == 15) {
                std::nth_element(firstDeltas_.begin(), firstDeltas_.begin() + 7, firstDeltas_.end());
                interval_ = firstDeltas_[7];
            }
        }
        const std::int64_t known =
            interval_ ? interval_
                      : (firstDeltas_.empty() ? 0 : *std::min_element(firstDeltas_.begin(), firstDeltas_.end()));
        // Much later than the interval (records a second apart carry whole seconds: one more
        // second for the rounding): the meter gave no readings in between.
        if (known > 0 && delta > known * 5 / 2 + 1000) {
            StoreSample gap;
            gap.utcMs = lastMs_ + known;
            gap.values.fill(std::numeric_limits<float>::quiet_NaN());
            keep(gap, noLine);
        }
    }
    lastMs_ = s.utcMs;
    keep(s, offset);
}

void LogFileLoader::keep(const StoreSample& s, std::uint64_t offset) {
    target_.add(s);
    lineStarts_.push_back(offset);
    // The store drops its oldest blocks past its capacity; their offsets go with them.
    while (lineBase_ < target_.store.firstIndex() && !lineStarts_.empty()) {
        lineStarts_.pop_front();
        ++lineBase_;
    }
}

void LogFileLoader::finish() {
    if (verdict_ != Verdict::reading) return;
    verdict_ = (sawHeader_ || records_ > 0) ? Verdict::log : Verdict::notALog;
}

bool copyLogLines(const std::string& path, const std::vector<std::uint64_t>& offsets, std::FILE* out) {
    if (offsets.empty()) return true;
    const UserFile opened = openUserFileForReading(path);
    if (!opened.ok()) return false;
    std::FILE* in = ::fdopen(opened.fd, "rb");
    if (!in) {
        ::close(opened.fd);
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    std::uint64_t pos = offsets.front();
    if (std::fseek(in, static_cast<long>(pos), SEEK_SET) != 0) ok = false;
    std::size_t next = 0;  // the next offset wanted
    bool copying = false;  // inside a wanted line
    while (ok && next <= offsets.size()) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
        if (got == 0) break;
        std::size_t i = 0;
        while (i < got) {
            if (!copying) {
                if (next == offsets.size()) break;
                if (pos + i < offsets[next]) {
                    // Skip to the next wanted line (lines that were skipped as not records).
                    const std::uint64_t skip = std::min<std::uint64_t>(offsets[next] - (pos + i), got - i);
                    i += static_cast<std::size_t>(skip);
                    continue;
                }
                copying = true;
                ++next;
            }
            const char* nl = static_cast<const char*>(std::memchr(buf.data() + i, '\n', got - i));
            const std::size_t end = nl ? static_cast<std::size_t>(nl - buf.data()) + 1 : got;
            if (std::fwrite(buf.data() + i, 1, end - i, out) != end - i) ok = false;
            if (nl) copying = false;
            i = end;
        }
        pos += got;
        if (!copying && next == offsets.size()) break;
    }
    std::fclose(in);
    return ok && next == offsets.size();
}

}  // namespace vrx
