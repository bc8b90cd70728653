// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/LogControl.h"

#include "base/Messages.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace vrx {

LogControl::LogControl(const RegionalSettings& regional) : regional_(regional) {}

// The writer finishes its queue as it goes, waking nobody.
LogControl::~LogControl() = default;

void LogControl::setReportWake(std::function<void()> wake) { writer_.setFailureWake(std::move(wake)); }

void LogControl::setIndicator(bool checked) {
    if (activeChecked_ == checked) return;
    activeChecked_ = checked;
    if (onIndicatorChanged) onIndicatorChanged(checked);
}

void LogControl::switchOff() {
    logActive = false;
    logTickCount = 0;
    writer_.close();
    setIndicator(false);
}

void LogControl::failed() {
    // Out of service before the message: the display keeps ticking while the box is open,
    // and those ticks must neither write nor raise the message again.
    switchOff();
    showMessage(logFailedText, logErrorCaption);
}

void LogControl::openFailed(const std::string& errorText) {
    // Leave logging off and say so, rather than showing it on while nothing is written.
    showMessage("The log file \"" + logFileName + "\" cannot be opened: " + errorText + ".  Logging is not active.",
                logErrorCaption);
}

void LogControl::deliverReports() {
    writer_.deliverFailures([this](std::uint64_t session, LogWriter::Failure failure, const std::string& why) {
        // A session the user has switched off meanwhile still had records that did not reach
        // the file: that is told too, once; only the session in force is switched off.
        const bool current = logActive && session == writer_.session();
        if (current) switchOff();
        if (failure == LogWriter::Failure::header)
            openFailed(why);
        else
            showMessage(logFailedText, logErrorCaption);
    });
}

void LogControl::drainLog() {
    writer_.drain();
    deliverReports();
}

void LogControl::Active1Click() {
    if (activeChecked_) {
        switchOff();
        return;
    }
    if (!writer_.open(logFileName, logHeaderLine(regional_))) {
        openFailed(writer_.errorText());
        return;
    }
    logActive = true;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(logFileName, ec);
    loggingPath_ = ec ? logFileName : absolute.lexically_normal().string();
    recordsSinceSwitchOn_ = 0;
    // The first record is written on the next data tick.
    logTickCount = armedLogTickCount(logInterval);
    setIndicator(true);
}

void LogControl::setFrequency(int timesIndex, int perHour) {
    if (timesIndex >= 0 && timesIndex < logTimesCount) logTimesIndex = timesIndex;
    if (perHour >= 0) logPerHour = perHour;
    const LogIntervalRow& row = logIntervalTable[logTimesIndex];
    logInterval = logPerHour != 0 ? row.perHour : row.perMinute;
    logTickCount = armedLogTickCount(logInterval);
}

void LogControl::Frequency1Click(const FrequencyDialog& dialog) {
    if (!dialog) return;
    const std::optional<LogFrequencyChoice> choice = dialog(logTimesIndex, logPerHour);
    if (choice) setFrequency(choice->timesIndex, choice->perHour);
}

void LogControl::LogFile1Click(const FileDialog& dialog) {
    if (!dialog) return;
    // An open file keeps receiving records; the new name applies from the next switch-on.
    std::optional<std::string> path = dialog();
    if (path && !path->empty()) logFileName = std::move(*path);
}

void LogControl::onSample(const MeterSample& sample) {
    deliverReports();
    if (sample.commState != commData || !logActive) return;
    if (!logRecordDue(logTickCount, logInterval, logLastSecond, sample.utcMs)) return;
    // Refused only when the writer is that far behind: the medium does not keep up.
    if (!writer_.write(logRecord(sample, regional_))) {
        failed();
        return;
    }
    ++recordsSinceSwitchOn_;
}

void LogControl::FormCloseQuery() {
    if (logActive) switchOff();
    drainLog();
}

}  // namespace vrx
