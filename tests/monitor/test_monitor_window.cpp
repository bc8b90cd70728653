// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor window as the program builds it: reached from the View menu, built on first
// use, hidden on close, its geometry kept between runs, the event list and alarm banner fed
// through the session before and after the window exists.
#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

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
    frmMonitor->resize(1377, 855);
    frmMonitor->liveView->powerAxisBox->setCurrentIndex(1);
    frmMonitor->liveView->secondAxisBox->setCurrentIndex(1);
    frmMonitor->liveView->spanGroup->button(3)->click();
    frmMonitor->close();
    destroyForms();

    createForms();
    QTest::qWait(20);
    showMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMonitor));
    EXPECT_EQ(frmMonitor->size(), QSize(1377, 855));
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
