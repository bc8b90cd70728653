// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logging control of the main window: switching the log on and off, the rate, the file, and
// which display ticks write a record. It owns the log file and no widget: it subscribes to the
// display cycle's samples, the window forwards its menu clicks here, answers the two dialogs
// through the functions it passes in, and shows "&Active?" checked and the "Logging" label
// while activeChecked() is true (onIndicatorChanged tells it when that changes on its own).
//
// The records are written by a thread of its own (LogWriter), so a slow medium never holds up
// the display tick. A failure found there comes back as a report that deliverReports() acts
// on, on the caller's thread: the owner sets a wake-up that runs it there soon (the window
// posts it to its event loop); each sample runs it first too.

#include "base/LogWriter.h"
#include "base/MeterSample.h"
#include "base/RegionalSettings.h"
#include "logging/LogRecord.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vrx {

// Display ticks (500 ms) from one record to the next, by row of the "times" list; the rows
// stand for 1, 2, 3, 4, 6, 12, 30 and 60 records per minute or per hour.
struct LogIntervalRow {
    int perMinute;
    int perHour;
};
inline constexpr LogIntervalRow logIntervalTable[8] = {
    {120, 7200}, {60, 3600}, {40, 2400}, {30, 1800}, {20, 1200}, {10, 600}, {4, 240}, {2, 120},
};
inline constexpr int logTimesCount = 8;

// The record pace: one data tick counted against an interval of `interval` ticks; true when a
// record is due, which starts the count again. A count of interval - 1 (armedLogTickCount)
// makes the next data tick write one.
inline bool logRecordDue(int& tickCount, int interval) {
    if (++tickCount < interval) return false;
    tickCount = 0;
    return true;
}
inline constexpr int armedLogTickCount(int interval) { return interval - 1; }

// The record pace on the time of the tick's sample. The tick follows the meter's replies and
// can come as little as 250 ms after the one before when a reply moves it, so two ticks need
// not span a second: a record due in the same whole second as the one before waits for the
// next data tick (the count armed), so that no two records carry one time. A clock set back
// writes as it comes. `lastSecond` is the previous record's second (noLogSecond for none).
inline constexpr std::int64_t noLogSecond = INT64_MIN;
inline bool logRecordDue(int& tickCount, int interval, std::int64_t& lastSecond, std::int64_t utcMs) {
    if (!logRecordDue(tickCount, interval)) return false;
    const std::int64_t second = utcMs / 1000 - (utcMs % 1000 < 0 ? 1 : 0);
    if (second == lastSecond) {
        tickCount = armedLogTickCount(interval);
        return false;
    }
    lastSecond = second;
    return true;
}

inline constexpr const char* logFailedText = "Error during logging.  Log file deactivated.";
inline constexpr const char* logErrorCaption = "Logging Error!";

// What the frequency dialog returns on OK: the selected rows of its two lists (-1 for none).
struct LogFrequencyChoice {
    int timesIndex = 0;
    int perHour = 0;
};

class LogControl : public SampleSubscriber {
public:
    // Shows the frequency dialog set to the rate in force; nothing when it was not left by OK.
    using FrequencyDialog = std::function<std::optional<LogFrequencyChoice>(int timesIndex, int perHour)>;
    // Shows the save dialog; the chosen path, or nothing when cancelled.
    using FileDialog = std::function<std::optional<std::string>()>;

    // `regional` is read at each record.
    explicit LogControl(const RegionalSettings& regional);
    // Writes what is still queued and closes the file.
    ~LogControl();
    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;

    // "&Active?": switches logging on (opening the file) or off (closing it).
    void Active1Click();
    // "F&requency...": asks for a rate and applies it on OK.
    void Frequency1Click(const FrequencyDialog& dialog);
    // "L&og File...": asks for the file used the next time logging is switched on.
    void LogFile1Click(const FileDialog& dialog);
    // Each display tick's sample. One of the data state counts towards the interval and
    // writes its record when one is due; the other states' samples change nothing.
    void onSample(const MeterSample& sample) override;
    // The logging step of the main window's close query: logging off, and every record
    // queued is on the medium and the file closed before it returns.
    void FormCloseQuery();

    // Called on the writer's thread when a report is waiting; it must make deliverReports()
    // run on the caller's thread soon, and not call it itself.
    void setReportWake(std::function<void()> wake);
    // Acts on the writer's reports: logging off and the message. On the caller's thread.
    void deliverReports();
    // Waits until the writer has written everything queued, then acts on its reports.
    void drainLog();

    // Applies the rows of the two lists (the frequency dialog's OK) and re-arms the count so
    // the next data tick writes a record. Rows out of range keep the value in force.
    void setFrequency(int timesIndex, int perHour);

    // "&Active?" checked and the "Logging" label shown.
    bool activeChecked() const { return activeChecked_; }
    // Called whenever activeChecked() changes.
    std::function<void(bool)> onIndicatorChanged;

    // A log file is open for records (the writer may still be finishing one switched off).
    bool logFileOpen() const { return writer_.isOpen(); }
    // The file logging was last switched on with, as an absolute path, and the records
    // handed to it since then.
    const std::string& loggingPath() const { return loggingPath_; }
    std::uint64_t recordsSinceSwitchOn() const { return recordsSinceSwitchOn_; }

    // Logging state; the window and tests read it.
    bool logActive = false;
    int logTimesIndex = 0;
    int logPerHour = 0;  // 0 per minute; any other value per hour
    int logInterval = logIntervalTable[0].perMinute;
    int logTickCount = 0;
    std::int64_t logLastSecond = noLogSecond;  // of the last record written
    std::string logFileName = "vrx.log";

private:
    void setIndicator(bool checked);
    void switchOff();
    void failed();
    void openFailed(const std::string& errorText);

    const RegionalSettings& regional_;
    bool activeChecked_ = false;
    std::string loggingPath_;
    std::uint64_t recordsSinceSwitchOn_ = 0;

    LogWriter writer_;
};

}  // namespace vrx
