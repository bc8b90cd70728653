// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor window as the program builds it: reached from the View menu, built on first
// use, hidden on close, its geometry kept between runs, the event list and alarm banner fed
// through the session before and after the window exists.
#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <string>

#include "app/Application.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendView.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QToolButton>

namespace vrx {
namespace {

using vrx::test::waitFor;

class MonitorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = setMessageSink([this](const std::string& text, const std::string&) { messages.push_back(text); });
        createForms();
        // The port prompt of the first activation is not what these tests are about.
        QTest::qWait(20);
    }
    void TearDown() override {
        destroyForms();
        setMessageSink(std::move(previous_));
    }
    std::vector<std::string> messages;

private:
    MessageSink previous_;
};

TEST_F(MonitorWindowTest, BuiltOnFirstUseFromTheViewMenuAndHiddenOnClose) {
    EXPECT_EQ(frmMonitor, nullptr);
    frmMain->TrendandStatistics1->trigger();
    ASSERT_NE(frmMonitor, nullptr);
    TfrmMonitor* first = frmMonitor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->tabs->tabText(0), QStringLiteral("Live"));

    first->close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(frmMonitor, first);  // hidden, not destroyed

    frmMain->TrendandStatistics1->trigger();
    EXPECT_EQ(frmMonitor, first);
    EXPECT_TRUE(waitFor([&] { return first->isVisible(); }));
}

TEST_F(MonitorWindowTest, EventsAndAlarmsReportedBeforeTheWindowExistsAreShown) {
    monitorSession().events.addEvent(1'700'000'000'000, "Link lost");
    monitorSession().events.setActiveAlarms({"Forward power low", "VSWR high"});
    showMonitor();
    ASSERT_NE(frmMonitor, nullptr);
    ASSERT_EQ(frmMonitor->eventList->count(), 1);
    EXPECT_TRUE(frmMonitor->eventList->item(0)->text().endsWith(QStringLiteral("Link lost")));
    EXPECT_FALSE(frmMonitor->alarmBanner->isHidden());
    EXPECT_TRUE(frmMonitor->alarmBanner->text().contains(QStringLiteral("Forward power low")));
    EXPECT_TRUE(frmMonitor->alarmBanner->text().contains(QStringLiteral("VSWR high")));

    // And afterwards, while it is open.
    monitorSession().events.addEvent(1'700'000'001'000, "Link back\non COM1");
    ASSERT_TRUE(waitFor([] { return frmMonitor->eventList->count() == 2; }));
    EXPECT_TRUE(frmMonitor->eventList->item(1)->text().endsWith(QStringLiteral("Link back on COM1")));
    monitorSession().events.setActiveAlarms({});
    EXPECT_TRUE(waitFor([] { return frmMonitor->alarmBanner->isHidden(); }));
    monitorSession().events.clearEvents();
    EXPECT_TRUE(waitFor([] { return frmMonitor->eventList->count() == 0; }));
}

TEST(EventListCapacity, OldestEventsGoAndTheWindowFollows) {
    EventList list;
    for (std::size_t i = 0; i < EventList::capacity + 5; ++i)
        list.addEvent(static_cast<std::int64_t>(i), std::to_string(i));
    ASSERT_EQ(list.events().size(), EventList::capacity);
    EXPECT_EQ(list.events().front().text, "5");
    EXPECT_EQ(list.addedEvents(), EventList::capacity + 5);
}

TEST_F(MonitorWindowTest, OldestEventsLeaveTheListAsTheSessionDropsThem) {
    showMonitor();
    auto& events = monitorSession().events;
    events.addEvent(0, "first");
    ASSERT_TRUE(waitFor([] { return frmMonitor->eventList->count() == 1; }));
    for (std::size_t i = 1; i < EventList::capacity + 3; ++i) events.addEvent(0, "e" + std::to_string(i));
    ASSERT_TRUE(waitFor([] { return frmMonitor->eventList->count() == static_cast<int>(EventList::capacity); }));
    ASSERT_TRUE(waitFor([] { return frmMonitor->eventList->item(0)->text().endsWith(QStringLiteral("e3")); }));
}

TEST_F(MonitorWindowTest, GeometryAndChoicesAreRememberedBetweenRuns) {
    showMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMonitor));
    // A size that fits the screen (a kept one that does not is brought inside it).
    const QSize kept(frmMonitor->minimumSizeHint().width(), std::max(frmMonitor->minimumSizeHint().height(), 507));
    frmMonitor->resize(kept);
    frmMonitor->liveView->powerAxisBox->setCurrentIndex(1);
    frmMonitor->liveView->secondAxisBox->setCurrentIndex(1);
    frmMonitor->liveView->spanGroup->button(3)->click();
    frmMonitor->close();
    destroyForms();

    createForms();
    QTest::qWait(20);
    showMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMonitor));
    EXPECT_EQ(frmMonitor->size(), kept);
    const TrendChoices c = frmMonitor->liveView->choices();
    EXPECT_EQ(c.powerAxis, 1);
    EXPECT_EQ(c.secondAxis, 1);
    EXPECT_EQ(c.spanIndex, 3);
    EXPECT_EQ(frmMonitor->liveView->plot->yAxis2->label(), QStringLiteral("Return loss (dB)"));
}

// Ten minutes of live samples at 25 W, fed to the session as the display cycle would.
void feedTenMinutes(std::int64_t startMs) {
    for (int i = 0; i < 1200; ++i) {
        StoreSample s;
        s.utcMs = startMs + i * 500;
        s.flags = sampleData | sampleHasFwd | sampleHasRfl;
        s.values = {25, 43.98f, 1, 30, 96, 0.2f, 1.5f, -13.98f};
        if (i == 600) s.flags |= sampleOverRange;
        monitorSession().live.add(s);
    }
}

TEST_F(MonitorWindowTest, SpansFollowZoomAndFit) {
    const std::int64_t start = 1'798'000'000'000;
    feedTenMinutes(start);
    showMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMonitor));
    TrendView* v = frmMonitor->liveView;
    const std::int64_t newest = start + 1199 * 500;
    v->spanGroup->button(0)->click();  // 1 min
    EXPECT_EQ(v->visibleToMs(), newest);
    EXPECT_EQ(v->visibleToMs() - v->visibleFromMs(), 60'000);
    ASSERT_TRUE(v->following());
    // A new sample moves the span along.
    StoreSample s = monitorSession().live.store.at(monitorSession().live.store.endIndex() - 1);
    s.utcMs += 500;
    monitorSession().live.add(s);
    MeterSample gap;  // and a gap tick through the session's own path
    gap.utcMs = s.utcMs + 500;
    monitorSession().onSample(gap);
    EXPECT_EQ(v->visibleToMs(), newest + 1000);

    // The wheel zooms the time axis and pauses Follow.
    QWheelEvent wheel(QPointF(v->plot->width() / 2.0, v->plot->height() / 2.0),
                      v->plot->mapToGlobal(QPoint(v->plot->width() / 2, v->plot->height() / 2)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->plot, &wheel);
    EXPECT_LT(v->visibleToMs() - v->visibleFromMs(), 60'000);
    EXPECT_FALSE(v->following());
    EXPECT_EQ(v->spanGroup->checkedId(), -1);

    // A double click shows everything.
    QTest::mouseDClick(v->plot, Qt::LeftButton, Qt::NoModifier, v->plot->rect().center());
    EXPECT_EQ(v->visibleFromMs(), start);
    EXPECT_EQ(v->spanGroup->checkedId(), trendSpanCount - 1);
    EXPECT_EQ(v->overRangeMarks(), 2u);  // on the forward and on the reflected trace
    // At most about two points a pixel a trace, whatever the span holds.
    EXPECT_LE(v->pointsDrawn(0), static_cast<std::size_t>(3 * v->plot->axisRect()->width() + 2));
}

// Counts the layout requests that reach a widget.
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// Every cell's text fits its column, without eliding.
void expectCellsFit(const QTableWidget* t) {
    for (int r = 0; r < t->rowCount(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c) {
            if (!t->item(r, c)) continue;
            // A pixel of the column is the grid line's.
            EXPECT_LE(t->sizeHintForIndex(t->model()->index(r, c)).width() + (t->showGrid() ? 1 : 0), t->columnWidth(c))
                << "row " << r << " column " << c << ": " << t->item(r, c)->text().toStdString();
        }
    }
}

TEST(LiveStatistics, ChangingCellsNeitherLayTheWindowOutNorOverflowTheirColumns) {
    TrendData data(1000);
    TrendView view(data, true);
    view.resize(1300, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const std::int64_t start = 1'798'000'000'000;
    int n = 0;
    // Readings that change every tick, from a set of 40 that repeats.
    auto tick = [&](float scale = 1) {
        StoreSample s;
        s.utcMs = start + 500LL * n;
        s.flags = sampleData | sampleHasFwd | sampleHasRfl;
        const float f = scale * (20 + static_cast<float>(n % 40) * 0.37f);
        s.values = {f,    43 + static_cast<float>(n % 40) * 0.01f, f / 40,   30, 96,
                    0.2f, 1.5f + static_cast<float>(n % 7) * 0.1f, -13.9794f};
        ++n;
        data.add(s);
        view.samplesAdded();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 80; ++i) tick();
    LayoutRequests requests;
    view.installEventFilter(&requests);
    for (int i = 0; i < 40; ++i) tick();
    // The texts were all seen before (the mean and deviation settle): no column moved.
    EXPECT_EQ(requests.count, 0);
    expectCellsFit(view.visibleTable);
    expectCellsFit(view.resetTable);

    // A reading far wider than any before widens its columns.
    const int before = view.resetTable->columnWidth(1);
    tick(-543210.9f);  // -1.08642e+07 W: the minimum
    EXPECT_GT(view.resetTable->columnWidth(1), before);
    expectCellsFit(view.visibleTable);
    expectCellsFit(view.resetTable);
}

// The cheaper drawing at each tick shows the same pixels as the stock drawing: the chart copied
// whole against filled and blended, the cells from their kept layout against the style's.
TEST(LiveStatistics, TheCheapRedrawShowsWhatTheStockDrawingShows) {
    TrendData data(1000);
    TrendView view(data, true);
    view.resize(1300, 700);
    view.show();
    const std::int64_t start = 1'798'000'000'000;
    for (int n = 0; n < 90; ++n) {
        StoreSample s;
        s.utcMs = start + 500LL * n;
        s.flags = sampleData | sampleHasFwd | sampleHasRfl;
        const float f = 20 + static_cast<float>(n % 40) * 0.37f;
        s.values = {f, 43, f / 40, 30, 96, 0.2f, 1.5f + static_cast<float>(n % 7) * 0.1f, -13.9794f};
        data.add(s);
        view.samplesAdded();
    }
    ASSERT_TRUE(test::waitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    QCoreApplication::processEvents();

    const QImage copied = view.plot->grab().toImage();
    // A second picture makes the chart paint as the stock chart does.
    view.plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
    view.plot->replot();
    const QImage stockChart = view.plot->grab().toImage();
    EXPECT_TRUE(copied == stockChart);

    for (QTableWidget* table : {view.visibleTable, view.resetTable}) {
        const QImage kept = table->viewport()->grab().toImage();
        QAbstractItemDelegate* ours = table->itemDelegate();
        QStyledItemDelegate stock;
        table->setItemDelegate(&stock);
        const QImage styled = table->viewport()->grab().toImage();
        table->setItemDelegate(ours);
        EXPECT_TRUE(kept == styled) << table->objectName().toStdString();
    }
}

// What a user hands on: exports with a title and the legend and no cursor, a PDF on paper,
// file names that get their extension; the hover cleared on leave; reflected power greyed
// out with Relative dB; Ctrl+O in the Monitor.
TEST_F(MonitorWindowTest, ExportsHoverAndTraceBoxes) {
    const std::int64_t start = 1'798'000'000'000;
    feedTenMinutes(start);
    monitorSession().live.scale = {100, 10};
    showMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMonitor));
    TrendView* v = frmMonitor->liveView;
    v->powerAxisBox->setCurrentIndex(0);  // whatever an earlier test left in the settings
    v->secondAxisBox->setCurrentIndex(0);
    v->fitAll();

    // The legend names each trace, the marks and the shading present.
    auto legend = [v] {
        QStringList names;
        for (int i = 0; i < v->plot->legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(v->plot->legend->item(i)))
                names << item->plottable()->name();
        return names;
    };
    EXPECT_EQ(legend(), (QStringList{"Forward", "Reflected", "VSWR", "Over range"}));
    EXPECT_FALSE(v->fwdBox->icon().isNull());  // the colour key

    // Alarm limits as lines where their quantity is drawn, active alarms as bands.
    monitorSession().alarmLines = [] {
        return std::vector<AlarmLine>{{chVswr, 2.0, "VSWR above 2"},
                                      {chReturnLoss, -14.0, "Return loss below 14 dB"},
                                      {chFwdPower, 10.0, "Forward power below 10 W"}};
    };
    monitorSession().events.setActiveAlarms({"VSWR above 2"}, start + 100'000);
    monitorSession().events.setActiveAlarms({}, start + 160'000);
    monitorSession().events.setActiveAlarms({"VSWR above 2"}, start + 500'000);  // still active
    v->refresh();
    EXPECT_EQ(v->limitLinesShown(), 2);  // VSWR and forward; return loss is not on the chart
    EXPECT_EQ(v->alarmBandsShown(), 2);
    // ... and follows what comes and goes.
    EXPECT_EQ(legend(), (QStringList{"Forward", "Reflected", "VSWR", "Over range", "Alarm limit", "Alarm active"}));
    v->secondAxisBox->setCurrentIndex(1);
    EXPECT_EQ(legend(),
              (QStringList{"Forward", "Reflected", "Return loss", "Over range", "Alarm limit", "Alarm active"}));
    v->rflBox->setChecked(false);
    EXPECT_EQ(legend(), (QStringList{"Forward", "Return loss", "Over range", "Alarm limit", "Alarm active"}));
    v->secondAxisBox->setCurrentIndex(0);
    v->rflBox->setChecked(true);
    EXPECT_TRUE(v->plot->yAxis2->range().contains(2.0));  // the limit kept in view
    v->setVisibleRange(start + 200'000, start + 300'000);
    EXPECT_EQ(v->alarmBandsShown(), 0);
    v->fitAll();
    monitorSession().alarmLines = nullptr;
    // Reflected power on an axis of its own, scaled to it.
    EXPECT_TRUE(v->reflectedAxis()->visible());
    EXPECT_LT(v->reflectedAxis()->range().upper, 2.0);

    // The hover line and readout go when the pointer leaves.
    auto hover = [v] {
        const QPointF at = v->plot->axisRect()->rect().center();
        QMouseEvent move(QEvent::MouseMove, at, v->plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v->plot, &move);
    };
    hover();
    EXPECT_TRUE(v->cursorShown());
    EXPECT_FALSE(v->cursorLabel->text().isEmpty());
    const int plotWidth = v->plot->width();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v->plot, &leave);
    EXPECT_FALSE(v->cursorShown());
    EXPECT_TRUE(v->cursorLabel->text().isEmpty());
    EXPECT_EQ(v->plot->width(), plotWidth);

    // The title line: program, source, time range, units.
    frmMonitor->meterName = [] { return QStringLiteral("COM1 (/dev/ttyS0)"); };
    const QString title = v->titleLine();
    EXPECT_TRUE(title.startsWith(QStringLiteral("VRXTool  |  COM1 (/dev/ttyS0)\n"))) << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("power in W, VSWR"))) << title.toStdString();

    // The export names get their extension and the folder is kept for the next export.
    QTemporaryDir dir;
    QString asked;
    v->chooseExportFile = [&](const QString&, const QString& folder, const QString&) {
        asked = folder;
        return dir.filePath(QStringLiteral("trend"));
    };
    hover();  // a cursor to leave out
    v->exportDialog(0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("trend.png"))));
    EXPECT_TRUE(v->cursorShown());  // back on screen after the export
    v->exportDialog(1);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("trend.pdf"))));
    v->exportDialog(0);
    EXPECT_EQ(asked, dir.path());
    // The PNG: the on-screen chart with the title row over it, without the dashed cursor.
    const QImage png(dir.filePath(QStringLiteral("trend.png")));
    EXPECT_EQ(png.width(), v->plot->width());
    // A PDF export is a landscape page of paper (A4 here: 842 x 595 points).
    QFile pdf(dir.filePath(QStringLiteral("trend.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    const bool a4 = bytes.contains("/MediaBox [0 0 841.89") || bytes.contains("/MediaBox [0 0 842");
    const bool letter = bytes.contains("/MediaBox [0 0 792");
    EXPECT_TRUE(a4 || letter);

    // What paper gets (an A4 page at 144 dpi inside 12 mm margins), for a person to look at.
    QDir().mkpath(QStringLiteral(VRX_ARTIFACT_DIR));
    png.save(QStringLiteral(VRX_ARTIFACT_DIR "/monitor-export.png"));
    const QImage page = v->pageImage(QSize(1548, 1054));
    page.save(QStringLiteral(VRX_ARTIFACT_DIR "/monitor-page.png"));
    EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));

    // Relative dB: the reflected trace is not drawn, and its box says why.
    ASSERT_TRUE(monitorSession().live.setReference());
    v->setReferenceButton->click();
    v->powerAxisBox->setCurrentIndex(2);
    EXPECT_FALSE(v->rflBox->isEnabled());
    EXPECT_TRUE(v->rflBox->toolTip().contains(QStringLiteral("Relative dB")));
    EXPECT_EQ(v->pointsDrawn(1), 0u);
    v->powerAxisBox->setCurrentIndex(0);
    EXPECT_TRUE(v->rflBox->isEnabled());

    // Ctrl+O opens a log from the Monitor too.
    int asks = 0;
    frmMonitor->chooseLogToOpen = [&]() -> std::optional<QString> {
        ++asks;
        return std::nullopt;
    };
    frmMonitor->activateWindow();
    QTest::keyClick(frmMonitor, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asks, 1);
}

// A recording that keeps its newest 10 min sample by sample: where the visible range reaches
// back to summaries, the statistics say what they cover, the cursor reads a summary as one,
// and a CSV holds records only and says so.
TEST_F(MonitorWindowTest, SummarisedRangesSayWhatTheyHold) {
    const std::int64_t start = 1'798'000'000'000;
    TrendData data(10'000, 10 * 60'000);
    data.scale = {100, 10};
    for (int i = 0; i < 7200; ++i) {  // an hour
        StoreSample s;
        s.utcMs = start + 500LL * i;
        s.flags = sampleData | sampleHasFwd | sampleHasRfl;
        const float f = 40 + static_cast<float>(i % 100) * 0.1f;
        s.values = {f, 46, 1, 30, 97, 0.15f, 1.35f, -16.5f};
        data.add(s);
    }
    const SampleStore& st = data.store;
    ASSERT_GT(st.detailIndex(), st.firstIndex());
    TrendView view(data, true);
    view.resize(1300, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> written;
    view.csvWriter = [&](const std::string&, std::uint64_t first, std::uint64_t last) {
        written.emplace_back(first, last);
        return true;
    };
    int asked = 0;
    QTemporaryDir dir;
    view.chooseExportFile = [&](const QString&, const QString&, const QString&) {
        ++asked;
        return dir.filePath(QStringLiteral("range.csv"));
    };
    auto local = [](std::int64_t ms) {
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };

    // Ten minutes long past: whole summaries, from the first one's start to the last one's end.
    view.setVisibleRange(start + 5 * 60'000, start + 15 * 60'000);
    const std::uint64_t a = st.lowerBound(view.visibleFromMs()), b = st.lowerBound(view.visibleToMs() + 1);
    ASSERT_TRUE(view.summaryLabel->isVisibleTo(&view));
    EXPECT_EQ(view.summaryLabel->text(),
              QStringLiteral("Beyond 10 min only summaries of 128 samples are kept: these statistics cover %1 to %2.")
                  .arg(local(st.summaryOf(a).fromMs), local(st.summaryOf(b - 1).toMs)));
    EXPECT_EQ(view.visibleTable->item(0, 5)->text(), QString::number(b - a));
    EXPECT_TRUE(view.statisticsText().contains(view.summaryLabel->text()));
    const SampleStore::Summary under = st.summaryOf(st.lowerBound(start + 10 * 60'000));
    const QString readout = view.cursorText(start + 10 * 60'000);
    EXPECT_TRUE(readout.startsWith(local(under.fromMs) + QStringLiteral(" to ") + local(under.toMs)))
        << readout.toStdString();
    EXPECT_TRUE(readout.contains(QStringLiteral("mean of 128 readings: Fwd "))) << readout.toStdString();
    QDir().mkpath(QStringLiteral(VRX_ARTIFACT_DIR));
    view.grab().save(QStringLiteral(VRX_ARTIFACT_DIR "/monitor-summaries.png"));
    // No records there: nothing to export, and no file asked for.
    view.exportDialog(4);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(written.empty());
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("older than the 10 min of which the Monitor keeps every sample"), std::string::npos)
        << messages.back();

    // Across the start of the kept samples: the records from there, and the user told.
    messages.clear();
    view.setVisibleRange(start + 40 * 60'000, start + 60 * 60'000);
    view.exportDialog(4);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, st.detailIndex());
    EXPECT_EQ(written[0].second, st.lowerBound(view.visibleToMs() + 1));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The file holds the records from " + local(st.timeAt(st.detailIndex())).toStdString() +
                               " on: of what is older than 10 min the Monitor keeps only summaries of 128 samples, "
                               "which are no records.");

    // The newest minutes are samples: no note, and a CSV of them all without a word.
    messages.clear();
    view.setVisibleRange(start + 55 * 60'000, start + 60 * 60'000);
    EXPECT_FALSE(view.summaryLabel->isVisibleTo(&view));
    EXPECT_TRUE(view.summaryLabel->text().isEmpty());
    EXPECT_TRUE(view.exportCsv(dir.filePath(QStringLiteral("new.csv"))));
    EXPECT_EQ(written.back().first, st.lowerBound(view.visibleFromMs()));
    EXPECT_TRUE(messages.empty());
}

// Opened for the first time, the Monitor lies inside the screen, beside the panel where the
// screen has room.
TEST_F(MonitorWindowTest, FirstOpensInsideTheScreen) {
    showMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMonitor));
    const QRect avail = frmMonitor->screen()->availableGeometry();
    const QRect frame = frmMonitor->frameGeometry();
    if (frame.width() <= avail.width()) {
        EXPECT_GE(frame.left(), avail.left());
        EXPECT_LE(frame.right(), avail.right());
    }
    EXPECT_GE(frame.top(), avail.top());
    EXPECT_LE(frame.bottom(), avail.bottom());
}

}  // namespace
}  // namespace vrx

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Monitor's settings go to a folder of this run's own, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    vrx::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
