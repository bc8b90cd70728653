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

#include <QWidget>

#include <cstdint>

class QLabel;
class QListWidget;
class QTabWidget;
class QVBoxLayout;

namespace vrx {

class MonitorSession;

class TfrmMonitor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMonitor(MonitorSession& session, QWidget* parent = nullptr);
    ~TfrmMonitor() override;

    // Shows the window (restoring the geometry of the last run on the first showing) and
    // brings it to the front.
    void showMonitor();

    QTabWidget* tabs = nullptr;
    QWidget* liveTab = nullptr;
    QLabel* alarmBanner = nullptr;  // hidden while no alarm is active
    QListWidget* eventList = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshEvents();
    void saveSettings() const;
    void restoreSettings();

    MonitorSession& session_;
    std::uint64_t eventsAdded_ = 0;
    bool restored_ = false;
    bool eventsPending_ = false;
};

}  // namespace vrx
