#include "logging/LogControl.h"

#include "base/Messages.h"

#include <utility>

namespace vrx {

LogControl::LogControl(const RegionalSettings& regional) : regional_(regional) {}

void LogControl::setIndicator(bool checked) {
    if (activeChecked_ == checked) return;
    activeChecked_ = checked;
    if (onIndicatorChanged) onIndicatorChanged(checked);
}

void LogControl::switchOff() {
    logActive = false;
    logTickCount = 0;
    file_.closeLogFile();
    setIndicator(false);
}

void LogControl::Active1Click() {
    if (activeChecked_) {
        switchOff();
        return;
    }
    if (!file_.openLogFile(logFileName)) {
        // Leave logging off and say so, rather than showing it on while nothing is written.
        showMessage("The log file \"" + logFileName + "\" cannot be opened: " + file_.errorText() +
                        ".  Logging is not active.",
                    logErrorCaption);
        return;
    }
    logActive = true;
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
    if (sample.commState != commData || !logActive) return;
    if (!logRecordDue(logTickCount, logInterval)) return;
    if (file_.writeLogRecord(logRecord(sample, regional_))) return;
    // Out of service before the message: the display keeps ticking while the box is open,
    // and those ticks must neither write nor raise the message again.
    switchOff();
    showMessage(logFailedText, logErrorCaption);
}

void LogControl::FormCloseQuery() {
    if (logActive) switchOff();
}

}  // namespace vrx
