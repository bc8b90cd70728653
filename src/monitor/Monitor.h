// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Monitor window ("View > Trend and Statistics"): the trend chart and statistics of the
// live samples, logs reopened in tabs of their own, the event list and the alarm banner. A
// normal, resizable, non-modal window; closing it hides it. It is built on first use only,
// from the session that records samples since start-up (MonitorSession), and remembers its
// geometry and choices with QSettings (organization and application "VRXTool").
//
// Hooks for the rest of the program (call them on the session, which exists from start-up
// whether or not this window has been built; the window follows every change):
//   session.events.addEvent(utcMs, text)       one line in the event list, such as
//                                              "Link lost" or "Alarm: forward power low"
//   session.events.setActiveAlarms({texts})    the alarm banner over the chart lists these;
//                                              an empty list hides it

#include "base/MeterSample.h"
#include "base/RegionalSettings.h"
#include "monitor/SampleStore.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace vrx {

class MonitorSession;
class TrendView;
class TrendData;
class LogFileLoader;

class TfrmMonitor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMonitor(MonitorSession& session, QWidget* parent = nullptr);
    ~TfrmMonitor() override;

    // Shows the window (restoring the geometry of the last run on the first showing) and
    // brings it to the front.
    void showMonitor();

    // The record text of a sample, as the log writes it (the CSV of the live tab); the
    // program sets it from the logging code with the regional settings in force.
    std::function<std::string(const MeterSample&)> formatRecord;
    // The header line that goes with those records (the log's header with its separators).
    std::function<std::string()> recordHeader;
    // The regional settings with which reopened logs are read.
    RegionalSettings regional;
    // Asks for a log to open; nothing when cancelled. Tests answer it instead of the dialog.
    // It starts in the folder a log was last opened from, else in `logFolder()`.
    std::function<std::optional<QString>()> chooseLogToOpen;
    // The folder of the log file (where logs are written); empty: none chosen yet.
    std::function<QString()> logFolder;
    // The live tab's source for the title line of its exports: the COM item and its address.
    std::function<QString()> meterName;
    // The window the Monitor first opens beside (the main window).
    QPointer<QWidget> beside;
    // Where exports start: the folder of the last export, else the log folder.
    QString exportFolder() const;
    // Where Open Log starts.
    QString openFolder() const;

    // "File > Open Log...": asks for a file and opens it.
    void openLogDialog();
    // Reads `path` in slices (progress bar and Cancel under the tabs) and opens it in a tab
    // of its own; the user is told at the end what could not be read.
    void openLogFile(const QString& path);
    bool loadingLog() const;
    void cancelLoading();

    QTabWidget* tabs = nullptr;
    TrendView* liveView = nullptr;
    QLabel* alarmBanner = nullptr;  // hidden while no alarm is active
    QListWidget* eventList = nullptr;
    QWidget* loadRow = nullptr;
    QProgressBar* loadProgress = nullptr;
    QPushButton* loadCancel = nullptr;

    // The view of the tab at `index` (0 is Live).
    TrendView* viewAt(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct LogTab;
    void refreshEvents();
    void saveSettings() const;
    void restoreSettings();
    void loadSlice();
    void finishLoading();
    void addLogTab(std::unique_ptr<LogTab> tab);
    void setUpView(TrendView* view);
    // The first size and place: beside the main window, inside the screen.
    void placeFirstTime();
    bool writeLiveCsv(const std::string& path, std::uint64_t first, std::uint64_t last) const;

    MonitorSession& session_;
    std::uint64_t eventsAdded_ = 0;
    bool restored_ = false;
    bool eventsPending_ = false;
    std::vector<std::unique_ptr<LogTab>> logTabs_;
    std::unique_ptr<LogTab> loading_;
    QTimer* loadTimer_ = nullptr;
    QElapsedTimer loadClock_;
};

}  // namespace vrx
