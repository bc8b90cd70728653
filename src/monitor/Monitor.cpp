// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/Monitor.h"

#include "base/BackgroundJobs.h"
#include "base/LogFormat.h"
#include "base/Messages.h"
#include "base/UserFile.h"
#include "base/WindowPlacement.h"
#include "monitor/LogReader.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendView.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace vrx {

namespace {

// Shows a session's live samples, events and alarms, and opens log files in tabs beside the live
// one. The session calls back into the window when a sample or event arrives, so it must outlive
// the window, whose destructor takes those callbacks off again. A log is read in short timer
// slices into a LogTab held in loading_; when the loader is done, the tab is either dropped with a
// message or given a view and moved to logTabs_. Both kinds of view share the folder and regional
// hooks, and every CSV export ends in writeCsv. Settings are read on the first showing and saved
// on closing.
QSettings monitorSettings() { return QSettings(QStringLiteral("VRXTool"), QStringLiteral("VRXTool")); }

WindowRect rectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

const QString exportFolderKey = QStringLiteral("Monitor/exportFolder");
const QString openFolderKey = QStringLiteral("Monitor/openFolder");

// The empty test comes first because QDir takes an empty path as the current directory, which
// would pass as existing.
QString existingFolder(const QString& folder) {
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

// The stored time is UTC milliseconds; fromMSecsSinceEpoch gives local time, so the list reads in
// the user's own zone.
QString eventLine(const MonitorEvent& e) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(e.utcMs);
    return QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral("  ") + QString::fromStdString(e.text);
}

// For message texts. Files are opened with QFile::encodeName instead, which uses the encoding of
// the file system.
std::string nativePath(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Writes the header line and then `body` to `path`; false when any of it fails.
bool writeCsv(const std::string& path, const std::string& header, const std::function<bool(std::FILE*)>& body) {
    const UserFile opened = openUserFileForWriting(path);
    if (!opened.ok()) return false;
    std::FILE* f = ::fdopen(opened.fd, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it
    // along with the stream.
    if (!f) {
        ::close(opened.fd);
        return false;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() && std::fputs("\r\n", f) >= 0;
    ok = ok && body(f);
    // fwrite may just fill the buffer, so a full disk can first show up here. The flush stands
    // before "&& ok" so that it runs after an earlier failure too, as does the fclose below.
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// One log, first while loading and then as a tab. It is held by unique_ptr so that its address
// stays put when logTabs_ grows: the view is built on `data` and its CSV writer keeps a pointer to
// the whole struct. `view` is null until addLogTab and belongs to the tab widget.
struct TfrmMonitor::LogTab {
    QString path;
    TrendData data;
    std::unique_ptr<LogFileLoader> loader;
    TrendView* view = nullptr;
};

TfrmMonitor::TfrmMonitor(MonitorSession& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session) {
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(QStringLiteral("VRXTool Monitor"));
    resize(1200, 720);
    // Ctrl+O as in the main window's File menu: the opened log's tab appears here.
    auto* openLog = new QAction(QStringLiteral("Open Log..."), this);
    openLog->setObjectName(QStringLiteral("openLogAction"));
    openLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openLog->setShortcutContext(Qt::WindowShortcut);
    connect(openLog, &QAction::triggered, this, &TfrmMonitor::openLogDialog);
    // The action is in no menu here, so it must be added to the window itself for its shortcut to
    // work.
    addAction(openLog);

    auto* top = new QVBoxLayout(this);
    alarmBanner = new QLabel(this);
    alarmBanner->setObjectName(QStringLiteral("alarmBanner"));
    alarmBanner->setWordWrap(true);
    alarmBanner->setStyleSheet(
        QStringLiteral("QLabel { background: #c62828; color: white; font-weight: bold; padding: 6px; }"));
    alarmBanner->hide();
    top->addWidget(alarmBanner);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("monitorSplit"));
    tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setTabsClosable(true);
    liveView = new TrendView(session_.live, true, tabs);
    liveView->setObjectName(QStringLiteral("liveView"));
    liveView->csvWriter = [this](const std::string& path, std::uint64_t first, std::uint64_t last) {
        return writeLiveCsv(path, first, last);
    };
    // The hooks are looked up at each call, not copied, because the program sets them after this
    // constructor has returned.
    liveView->sourceName = [this] { return meterName ? meterName() : QString(); };
    liveView->alarmLines = [this] { return session_.alarmLines ? session_.alarmLines() : std::vector<AlarmLine>{}; };
    // Points into the session's event list, so the view sees later spans without being told.
    liveView->alarmSpans = &session_.events.alarmSpans();
    setUpView(liveView);
    tabs->addTab(liveView, QStringLiteral("Live"));
    // The live tab stays.
    tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    // The style decides which side carries the close button, so both sides are cleared. The tab
    // must already have been added.
    tabs->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    connect(tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        // Index 0 is the live tab, which other methods reach through liveView at any time.
        if (index <= 0) return;
        QWidget* page = tabs->widget(index);
        // removeTab takes the page out without deleting it, hence the delete at the end.
        tabs->removeTab(index);
        for (auto it = logTabs_.begin(); it != logTabs_.end(); ++it)
            if ((*it)->view == page) {
                logTabs_.erase(it);
                break;
            }
        delete page;
    });

    auto* bottom = new QWidget(split);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    loadRow = new QWidget(bottom);
    auto* loadLayout = new QHBoxLayout(loadRow);
    loadLayout->setContentsMargins(0, 0, 0, 0);
    loadLayout->addWidget(new QLabel(QStringLiteral("Opening log:"), loadRow));
    loadProgress = new QProgressBar(loadRow);
    loadProgress->setObjectName(QStringLiteral("loadProgress"));
    // In thousandths, to match loadSlice: a progress of 0.25 is shown as 250.
    loadProgress->setRange(0, 1000);
    loadLayout->addWidget(loadProgress, 1);
    loadCancel = new QPushButton(QStringLiteral("Cancel"), loadRow);
    loadCancel->setObjectName(QStringLiteral("loadCancel"));
    loadLayout->addWidget(loadCancel);
    loadRow->hide();
    bottomLayout->addWidget(loadRow);
    eventList = new QListWidget(bottom);
    eventList->setObjectName(QStringLiteral("eventList"));
    bottomLayout->addWidget(eventList);
    split->addWidget(tabs);
    split->addWidget(bottom);
    split->setStretchFactor(0, 6);
    split->setStretchFactor(1, 1);
    top->addWidget(split);

    loadTimer_ = new QTimer(this);
    // An interval of zero fires on each pass of the event loop, so loading goes on as fast as
    // input and painting allow.
    loadTimer_->setInterval(0);
    connect(loadTimer_, &QTimer::timeout, this, &TfrmMonitor::loadSlice);
    connect(loadCancel, &QPushButton::clicked, this, &TfrmMonitor::cancelLoading);

    chooseLogToOpen = [this]() -> std::optional<QString> {
        // Every file by default: a log may have any name, and is told apart by its content.
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Log"), openFolder(),
                                                          QStringLiteral("All files (*);;Logs (*.log *.csv *.txt)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };

    // A burst of events (a flapping link) is shown in one go once the burst has been handled.
    session_.events.onChanged = [this] {
        // The first event of a burst finds the flag false and queues a refresh; the others find it
        // true and return. Ten events in one pass of the event loop cost one refresh.
        if (std::exchange(eventsPending_, true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so an event that arrives from now on queues another
                // one.
                eventsPending_ = false;
                refreshEvents();
            },
            Qt::QueuedConnection);
    };
    session_.onSampleAdded = [this] { liveView->samplesAdded(); };
    // The session records from start-up, so there may be events and alarms from before the window
    // existed.
    refreshEvents();
}

// Both callbacks capture this window, and the session goes on recording after it is gone.
TfrmMonitor::~TfrmMonitor() {
    session_.events.onChanged = nullptr;
    session_.onSampleAdded = nullptr;
}

// Null for an index out of range, as the tab widget then has no page to cast.
TrendView* TfrmMonitor::viewAt(int index) const { return qobject_cast<TrendView*>(tabs->widget(index)); }

// A remembered folder that has since been removed is passed over for the log folder; if that is
// missing too, the result is empty.
QString TfrmMonitor::exportFolder() const {
    const QString kept = existingFolder(monitorSettings().value(exportFolderKey).toString());
    if (!kept.isEmpty()) return kept;
    return existingFolder(logFolder ? logFolder() : QString());
}

QString TfrmMonitor::openFolder() const {
    const QString kept = existingFolder(monitorSettings().value(openFolderKey).toString());
    if (!kept.isEmpty()) return kept;
    return existingFolder(logFolder ? logFolder() : QString());
}

// Shared by the live view and each log view. `regional` is handed over as a pointer, so the live
// view also gets the settings assigned after construction.
void TfrmMonitor::setUpView(TrendView* view) {
    view->regional = &regional;
    view->exportFolder = [this] { return exportFolder(); };
    view->exportFolderChosen = [](const QString& folder) { monitorSettings().setValue(exportFolderKey, folder); };
}

// Works in frame sizes, since placeBeside deals with whole windows, and takes the frame off again
// for resize, which sets the inner size. With a frame 16 wider and 39 higher than its contents it
// asks for 1216 x 759; if 1000 of width is granted, the window becomes 984 wide.
void TfrmMonitor::placeFirstTime() {
    QScreen* screen = beside ? beside->screen() : this->screen();
    if (!screen) return;
    const WindowRect avail = rectOf(screen->availableGeometry());
    // The frame's own width and height: as the main window's, until this one has one.
    const QRect frame = beside ? beside->frameGeometry() : QRect();
    const QSize extra = beside ? frame.size() - beside->size() : QSize(0, 0);
    const WindowRect panel = beside ? rectOf(frame) : WindowRect{avail.x, avail.y, 0, 0};
    const WindowRect r = placeBeside(avail, panel, 1200 + extra.width(), 720 + extra.height(),
                                     minimumSizeHint().width() + extra.width());
    resize(std::max(1, r.width - extra.width()), std::max(1, r.height - extra.height()));
    move(r.x, r.y);
}

void TfrmMonitor::showMonitor() {
    // Once per window: a later showing keeps the place, size and choices the hidden window still
    // has.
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
    // Ignoring the event keeps the window alive with its log tabs, so it can be shown again as it
    // was.
    event->ignore();
}

void TfrmMonitor::refreshEvents() {
    // The list shows the same events as the session: new ones are appended and those the
    // session dropped for capacity are taken off the top; after a clear it is rebuilt.
    const auto& events = session_.events.events();
    const std::uint64_t added = session_.events.addedEvents();
    // Counts what was added since the last refresh. With five events shown, a capacity of five and
    // two new ones, fresh is 2: two lines are appended and two taken off the top.
    std::uint64_t fresh = added - eventsAdded_;
    // Appending cannot catch up when more events were added than the session still holds, or when
    // the list lacks older ones. A counter that went back also lands here, as the unsigned
    // difference wraps to a huge number.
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
    // Written away from the window: the settings file is rewritten whole on each change.
    const QByteArray geometry = saveGeometry();
    const TrendChoices c = liveView->choices();
    // The job gets copies of the geometry and choices and does not touch the window, which may
    // change or go before it runs.
    settingsWrites().post("Monitor", [geometry, c] {
        QSettings s = monitorSettings();
        s.beginGroup(QStringLiteral("Monitor"));
        s.setValue(QStringLiteral("geometry"), geometry);
        s.setValue(QStringLiteral("span"), c.spanIndex);
        s.setValue(QStringLiteral("follow"), c.follow);
        s.setValue(QStringLiteral("powerAxis"), c.powerAxis);
        s.setValue(QStringLiteral("secondAxis"), c.secondAxis);
        s.setValue(QStringLiteral("showForward"), c.showFwd);
        s.setValue(QStringLiteral("showReflected"), c.showRfl);
        s.setValue(QStringLiteral("showSecond"), c.showSecond);
        s.endGroup();
    });
}

void TfrmMonitor::restoreSettings() {
    QSettings s = monitorSettings();
    s.beginGroup(QStringLiteral("Monitor"));
    const QByteArray geometry = s.value(QStringLiteral("geometry")).toByteArray();
    // Nothing stored, or bytes Qt does not accept: treated as a first run.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        placeFirstTime();
    } else if (QScreen* screen = this->screen()) {
        // Kept from a larger screen: inside this one's available area.
        const WindowRect r = fitInto(rectOf(screen->availableGeometry()), rectOf(frameGeometry()));
        if (r != rectOf(frameGeometry())) {
            // fitInto gives a frame size, so the frame's share comes off: a 1616 wide frame around
            // a 1600 wide window, fitted to 1366, leaves 1350.
            resize(std::max(1, r.width - (frameGeometry().width() - width())),
                   std::max(1, r.height - (frameGeometry().height() - height())));
            move(r.x, r.y);
        }
    }
    // Each key that is missing falls back to the default that TrendChoices starts with.
    TrendChoices c;
    c.spanIndex = s.value(QStringLiteral("span"), c.spanIndex).toInt();
    c.follow = s.value(QStringLiteral("follow"), c.follow).toBool();
    c.powerAxis = s.value(QStringLiteral("powerAxis"), c.powerAxis).toInt();
    c.secondAxis = s.value(QStringLiteral("secondAxis"), c.secondAxis).toInt();
    c.showFwd = s.value(QStringLiteral("showForward"), c.showFwd).toBool();
    c.showRfl = s.value(QStringLiteral("showReflected"), c.showRfl).toBool();
    c.showSecond = s.value(QStringLiteral("showSecond"), c.showSecond).toBool();
    s.endGroup();
    liveView->applyChoices(c);
}

bool TfrmMonitor::writeLiveCsv(const std::string& path, std::uint64_t first, std::uint64_t last) const {
    // Checked before the file is opened, so without a formatter no file is touched.
    if (!formatRecord) return false;
    const SampleStore& st = session_.live.store;
    return writeCsv(path, recordHeader ? recordHeader() : std::string(logHeader), [&](std::FILE* f) {
        // The range excludes `last` and is cut to the samples still kept one by one. Asked for 100
        // to 200 with details from 150 and an end of 180, it writes 150 to 179. Gaps are left out
        // below.
        for (std::uint64_t i = std::max(first, st.detailIndex()); i < std::min(last, st.endIndex()); ++i) {
            const StoreSample s = st.at(i);
            if (!(s.flags & sampleData)) continue;
            const std::string line = formatRecord(meterSampleFrom(s)) + "\r\n";
            if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
        }
        return true;
    });
}

void TfrmMonitor::openLogDialog() {
    if (!chooseLogToOpen) return;
    if (const auto path = chooseLogToOpen()) {
        // Kept before the file is opened, so the folder is remembered even if the file turns out
        // not to be a log.
        monitorSettings().setValue(openFolderKey, QFileInfo(*path).absolutePath());
        openLogFile(*path);
    }
}

bool TfrmMonitor::loadingLog() const { return loading_ != nullptr; }

void TfrmMonitor::openLogFile(const QString& path) {
    if (loading_) {
        showMessage("A log is being opened. Wait for it or cancel it first.", "Open Log");
        return;
    }
    auto tab = std::make_unique<LogTab>();
    tab->path = path;
    tab->loader = std::make_unique<LogFileLoader>(QFile::encodeName(path).toStdString(), regional, tab->data);
    // On failure the local tab is dropped on return, and loading_ and the progress row are left as
    // they were.
    if (!tab->loader->open()) {
        showMessage("The file " + nativePath(path) + " could not be opened: " + tab->loader->errorText() + ".",
                    "Open Log");
        return;
    }
    loading_ = std::move(tab);
    loadProgress->setValue(0);
    loadRow->show();
    loadTimer_->start();
}

// No view exists yet at this stage, so dropping loading_ discards all that was read.
void TfrmMonitor::cancelLoading() {
    loadTimer_->stop();
    loading_.reset();
    loadRow->hide();
}

void TfrmMonitor::loadSlice() {
    if (!loading_) return;
    // A slice of about 30 ms, then back to the event loop: the window stays responsive.
    loadClock_.start();
    // The clock is looked at between steps, so at least one step normally runs and the last may
    // overrun the 30 ms.
    bool more = true;
    while (more && loadClock_.elapsed() < 30) more = loading_->loader->step(256 * 1024);
    loadProgress->setValue(static_cast<int>(loading_->loader->progress() * 1000.0));
    if (!more) finishLoading();
}

void TfrmMonitor::finishLoading() {
    loadTimer_->stop();
    loadRow->hide();
    // Taken out of loading_ first: loadingLog() is false from here on, and the early returns below
    // free the tab.
    std::unique_ptr<LogTab> tab = std::move(loading_);
    const LogFileLoader& l = *tab->loader;
    const std::string name = nativePath(tab->path);
    switch (l.verdict()) {
        case LogFileLoader::Verdict::failed:
            showMessage("The file " + name + " could not be read: " + l.errorText() + ".", "Open Log");
            return;
        case LogFileLoader::Verdict::notALog:
        case LogFileLoader::Verdict::reading:
            showMessage(
                "The file " + name + " is not a VRXTool log: it has neither the log's header line nor its records.",
                "Open Log");
            return;
        case LogFileLoader::Verdict::log: break;
    }
    std::string told;
    if (l.records() == 0) told = "The log " + name + " has no records.";
    // Replaces the text about an empty log, as the skipped lines explain it better; the note on
    // dropped records below is appended instead.
    if (l.skipped() > 0)
        told = std::to_string(l.skipped()) + " of the " + std::to_string(l.lines()) + " lines of " + name +
               " are no log records and were skipped; the first of them is line " +
               std::to_string(l.firstSkippedLine()) + ".";
    if (tab->data.store.dropped() > 0)
        told += (told.empty() ? "" : " ") +
                std::string("The log is longer than the Monitor keeps: it shows the newest ") +
                std::to_string(tab->data.store.size()) + " records.";
    // The texts above read from `tab`, so they are built before it is moved away.
    addLogTab(std::move(tab));
    if (!told.empty()) showMessage(told, "Open Log");
}

void TfrmMonitor::addLogTab(std::unique_ptr<LogTab> tab) {
    LogTab* t = tab.get();
    t->view = new TrendView(t->data, false, tabs);
    setUpView(t->view);
    t->view->sourceName = [path = t->path] { return QStringLiteral("log ") + QDir::toNativeSeparators(path); };
    // Starts from the live view's choices, but a finished log has nothing to follow and opens with
    // the last span in the list.
    t->view->applyChoices([&] {
        TrendChoices c = liveView->choices();
        c.follow = false;
        c.spanIndex = trendSpanCount - 1;
        return c;
    }());
    t->view->csvWriter = [this, t](const std::string& path, std::uint64_t first, std::uint64_t last) {
        // Copies lines from the log file itself instead of formatting samples anew. Entry i - base
        // holds the line start of sample i: with a base of 1000, a request for 900 to 1003 reads
        // entries 0 to 2. Samples marked noLine have no line to copy.
        const auto& starts = t->loader->lineStarts();
        const std::uint64_t base = t->loader->lineIndexBase();
        std::vector<std::uint64_t> offsets;
        for (std::uint64_t i = std::max(first, base); i < last && i - base < starts.size(); ++i)
            if (starts[static_cast<std::size_t>(i - base)] != LogFileLoader::noLine)
                offsets.push_back(starts[static_cast<std::size_t>(i - base)]);
        // The file's own header line, so that the copy reads as the log itself.
        std::string header = t->loader->headerText();
        if (header.empty()) header = recordHeader ? recordHeader() : std::string(logHeader);
        return writeCsv(path, header, [&](std::FILE* f) {
            return copyLogLines(QFile::encodeName(t->path).toStdString(), offsets, f);
        });
    };
    const int index = tabs->addTab(t->view, QFileInfo(t->path).fileName());
    tabs->setTabToolTip(index, QDir::toNativeSeparators(t->path));
    tabs->setCurrentIndex(index);
    t->view->fitAll();
    // Moving the pointer leaves the LogTab where it is, so `t` in the CSV writer stays valid.
    logTabs_.push_back(std::move(tab));
}

}  // namespace vrx
