// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the program's own data logs back: the header line and the records, as the logging
// code writes them. Dates and times are read with the current regional settings' short date
// and long time patterns; the decimal separator is the one the file uses, found line by line
// (under a comma decimal separator the log separates its fields with ";"; logs of earlier
// versions used commas there too, and their fields are told apart by the known count of
// decimals of each). A line that fits no record, torn or garbled, is skipped and counted,
// never guessed at.

#include "base/DateTimeText.h"
#include "base/LocalDateTime.h"
#include "base/RegionalSettings.h"
#include "monitor/SampleStore.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

class TrendData;

// Milliseconds since 1970 UTC of a local calendar time (the C library's zone rules).
std::int64_t localToUtcMs(const LocalDateTime& when);

class LogLineReader {
public:
    explicit LogLineReader(RegionalSettings regional);

    enum class Kind { header, record, blank, skipped };
    // One line without its line end (a trailing CR is ignored). For a record, `out` has its
    // time, flags and values (NaN where a field is empty).
    Kind readLine(std::string_view line, StoreSample& out);

    // The decimal separator of the last record read ("" before the first).
    const std::string& separator() const { return lastSeparator_; }

private:
    bool readRecord(std::string_view line, const std::string& separator, StoreSample& out);

    RegionalSettings regional_;
    // Field separators (",", ";") that the date and the time text themselves contain.
    int dateSeps_[2] = {};
    int timeSeps_[2] = {};
    std::string semicolonHeader_;
    std::vector<std::string> separators_;  // to try, in order
    std::string lastSeparator_;
    // The UTC time of the last local hour converted, to spare the zone rules per line.
    LocalDateTime cachedHour_;
    std::int64_t cachedHourMs_ = 0;
    bool cacheValid_ = false;
};

// A log file read into a TrendData a slice at a time, so that a window can keep its event
// loop running and offer Cancel. Memory stays bounded: lines longer than any record are
// skipped without being kept, and the store keeps at most its capacity (the oldest go).
class LogFileLoader {
public:
    LogFileLoader(std::string path, const RegionalSettings& regional, TrendData& target);
    ~LogFileLoader();
    LogFileLoader(const LogFileLoader&) = delete;
    LogFileLoader& operator=(const LogFileLoader&) = delete;

    // Opens the file; false with errorText() when it cannot be read.
    bool open();
    // Reads about `bytes` more. False once the whole file has been read (or it turned out
    // not to be a log, or reading failed).
    bool step(std::size_t bytes = 1 << 20);

    enum class Verdict { reading, log, notALog, failed };
    Verdict verdict() const { return verdict_; }
    const std::string& errorText() const { return error_; }
    double progress() const;  // 0..1 of the file's bytes

    std::uint64_t lines() const { return lineNumber_; }
    std::uint64_t records() const { return records_; }
    std::uint64_t skipped() const { return skipped_; }
    std::uint64_t firstSkippedLine() const { return firstSkipped_; }  // 1-based; 0 if none
    bool sawHeader() const { return sawHeader_; }
    // The file's first header line as written there (without its line end); empty if none.
    const std::string& headerText() const { return headerText_; }
    // The decimal separator of the last record read.
    const std::string& separator() const { return reader_.separator(); }
    // The byte offset in the file of each stored sample's line, by store index minus
    // lineIndexBase(); gaps have none (noLine).
    static constexpr std::uint64_t noLine = ~std::uint64_t{0};
    const std::deque<std::uint64_t>& lineStarts() const { return lineStarts_; }
    std::uint64_t lineIndexBase() const { return lineBase_; }

private:
    void line(std::string_view text, std::uint64_t offset);
    void finish();
    void addSample(const StoreSample& s, std::uint64_t offset);
    void keep(const StoreSample& s, std::uint64_t offset);

    std::string path_;
    LogLineReader reader_;
    TrendData& target_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    std::string pending_;  // a line not yet ended
    std::uint64_t pendingStart_ = 0;
    bool overlong_ = false;  // the pending line is too long to be a record
    std::uint64_t lineNumber_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t firstSkipped_ = 0;
    std::uint64_t nonBlank_ = 0;
    bool sawHeader_ = false;
    std::string headerText_;
    Verdict verdict_ = Verdict::reading;
    std::string error_;
    std::deque<std::uint64_t> lineStarts_;
    std::uint64_t lineBase_ = 0;
    // Gaps: a record that comes much later than the interval between records so far.
    std::int64_t lastMs_ = 0;
    std::vector<std::int64_t> firstDeltas_;
    std::int64_t interval_ = 0;
};

// Copies the lines that start at `offsets` (ascending) from the log at `path` to `out`, each
// with its own line end exactly as in the file. False if the file cannot be read.
bool copyLogLines(const std::string& path, const std::vector<std::uint64_t>& offsets, std::FILE* out);

}  // namespace vrx
