#include "monitor/Monitor.h"

#include "monitor/MonitorSession.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace vrx {

namespace {

QSettings monitorSettings() {
    return QSettings(QStringLiteral("VRXTool"), QStringLiteral("VRXTool"));
}

QString eventLine(const MonitorEvent& e) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(e.utcMs);
    return QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral("  ") + QString::fromStdString(e.text);
}

}  // namespace

TfrmMonitor::TfrmMonitor(MonitorSession& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session) {
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("VRXTool Monitor"));
    resize(1000, 640);

    auto* top = new QVBoxLayout(this);
    alarmBanner = new QLabel(this);
    alarmBanner->setObjectName(QStringLiteral("alarmBanner"));
    alarmBanner->setWordWrap(true);
    alarmBanner->setStyleSheet(QStringLiteral("QLabel { background: #c62828; color: white; font-weight: bold; padding: 6px; }"));
    alarmBanner->hide();
    top->addWidget(alarmBanner);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("monitorSplit"));
    tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("tabs"));
    liveTab = new QWidget(tabs);
    liveTab->setObjectName(QStringLiteral("liveTab"));
    tabs->addTab(liveTab, QStringLiteral("Live"));

    eventList = new QListWidget(split);
    eventList->setObjectName(QStringLiteral("eventList"));
    split->addWidget(tabs);
    split->addWidget(eventList);
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 1);
    top->addWidget(split);

    // A burst of events (a flapping link) is shown in one go once the burst has been handled.
    session_.events.onChanged = [this] {
        if (std::exchange(eventsPending_, true)) return;
        QMetaObject::invokeMethod(this, [this] {
            eventsPending_ = false;
            refreshEvents();
        }, Qt::QueuedConnection);
    };
    refreshEvents();
}

TfrmMonitor::~TfrmMonitor() {
    session_.events.onChanged = nullptr;
}

void TfrmMonitor::showMonitor() {
    if (!restored_) {
        restored_ = true;
        restoreSettings();
    }
    show();
    raise();
    activateWindow();
}

void TfrmMonitor::closeEvent(QCloseEvent* event) {
    saveSettings();
    hide();
    event->ignore();
}

void TfrmMonitor::refreshEvents() {
    // The list shows the same events as the session: new ones are appended and those the
    // session dropped for capacity are taken off the top; after a clear it is rebuilt.
    const auto& events = session_.events.events();
    const std::uint64_t added = session_.events.addedEvents();
    std::uint64_t fresh = added - eventsAdded_;
    if (fresh > events.size() || static_cast<std::size_t>(eventList->count()) + fresh < events.size()) {
        eventList->clear();
        fresh = events.size();
    }
    for (std::size_t i = events.size() - static_cast<std::size_t>(fresh); i < events.size(); ++i)
        eventList->addItem(eventLine(events[i]));
    while (static_cast<std::size_t>(eventList->count()) > events.size()) delete eventList->takeItem(0);
    eventsAdded_ = added;
    if (fresh > 0) eventList->scrollToBottom();

    const auto& alarms = session_.events.activeAlarms();
    if (alarms.empty()) {
        alarmBanner->hide();
    } else {
        QStringList lines;
        for (const auto& a : alarms) lines << QString::fromStdString(a);
        alarmBanner->setText(QStringLiteral("ALARM: ") + lines.join(QStringLiteral("; ")));
        alarmBanner->show();
    }
}

void TfrmMonitor::saveSettings() const {
    QSettings s = monitorSettings();
    s.setValue(QStringLiteral("Monitor/geometry"), saveGeometry());
}

void TfrmMonitor::restoreSettings() {
    QSettings s = monitorSettings();
    const QByteArray geometry = s.value(QStringLiteral("Monitor/geometry")).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

}  // namespace vrx
