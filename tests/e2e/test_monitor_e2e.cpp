// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor end to end: the program's windows as main() builds them, linked to the
// simulated meter with fixed readings, the display ticks fast (a timer of the test's own in
// place of the display timer) on a clock of their own (500 ms of sample time a tick) so that a minute of samples takes
// a few seconds.

#include "SimHarness.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "../logging/LogTestFiles.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendView.h"

#ifndef VRX_ARTIFACT_DIR
#define VRX_ARTIFACT_DIR "."
#endif

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

// 21 December 2026, 10:00:00 UTC.
constexpr std::int64_t startMs = 1'798'020'000'000;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

QString cell(const QTableWidget* t, int row, int column) {
    const QTableWidgetItem* item = t->item(row, column);
    return item ? item->text() : QString();
}

void saveScreen(QWidget* w, const char* name) {
    std::filesystem::create_directories(VRX_ARTIFACT_DIR);
    w->grab().save(QString::fromLatin1(VRX_ARTIFACT_DIR) + QLatin1Char('/') + QString::fromLatin1(name));
}

class MonitorE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // The Monitor's settings of this run go to the scratch folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString(dir.file("config"))));
        sim.setReadings(25, 1);
        createForms();
        frmMain->regional = RegionalSettings{};
        frmMain->displayCycle.clock = [this] {
            const std::int64_t ms = startMs + 500 * ticks++;
            return SampleTime{ms, localDateTimeAt(ms)};
        };
        // Ticks every 15 ms in place of the display timer's 500 ms.
        frmMain->displayTimer->stop();
        fastTicks.setInterval(15);
        QObject::connect(&fastTicks, &QTimer::timeout, frmMain, &TfrmMain::displayTimerTimer);
        fastTicks.start();
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
        showMonitor();
        ASSERT_NE(frmMonitor, nullptr);
        frmMonitor->resize(1300, 800);
    }
    void TearDown() override {
        fastTicks.stop();
        destroyForms();
    }

    static std::uint64_t dataSamples() {
        const SampleStore& st = monitorSession().live.store;
        return st.summarize(st.firstIndex(), st.endIndex()).dataSamples;
    }

    SimHarness sim;
    MessageRecorder recorder;
    test::ScratchFolder dir;
    std::int64_t ticks = 0;
    QTimer fastTicks;
};

TEST_F(MonitorE2E, LiveSamplesGiveTheSimulatorsReadingsAndSilenceIsAGap) {
    ASSERT_TRUE(waitUntil([] { return dataSamples() >= 40; }));
    TrendView* live = frmMonitor->liveView;
    live->refresh();
    // Rows: forward W, reflected W, VSWR, return loss, match %; columns current, min, max,
    // mean, deviation, count; each with the panel's decimals at the sensor's full scale.
    const std::tuple<int, QString, QString> want[] = {{0, QStringLiteral("25.00"), QStringLiteral("0.00")},
                                                      {1, QStringLiteral("1.000"), QStringLiteral("0.000")},
                                                      {2, QStringLiteral("1.500"), QStringLiteral("0.000")},
                                                      {3, QStringLiteral("-13.98"), QStringLiteral("0.00")},
                                                      {4, QStringLiteral("96.0"), QStringLiteral("0.0")}};
    for (const QTableWidget* t : {live->visibleTable, live->resetTable})
        for (const auto& [row, text, deviation] : want) {
            SCOPED_TRACE(row);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(t, row, c), text) << "column " << c;
            EXPECT_EQ(cell(t, row, 4), deviation);
        }
    const auto& since = monitorSession().live.sinceReset();
    EXPECT_EQ(since[chFwdPower].mean, 25.0);
    EXPECT_EQ(since[chRflPower].mean, 1.0);
    EXPECT_EQ(monitorSession().live.peakFwd(), 25.0);
    EXPECT_GT(live->pointsDrawn(0), 0u);
    // What other features report: an event and an active alarm.
    monitorSession().events.addEvent(startMs + 5000, "Link back: COM1");
    monitorSession().events.setActiveAlarms({"Forward power below 30 W"});
    ASSERT_TRUE(waitUntil([] { return frmMonitor->alarmBanner->isVisible(); }));
    saveScreen(frmMonitor, "monitor-live.png");
    monitorSession().events.setActiveAlarms({});

    // Silence: the link gives up after its missed polls, the ticks are gaps; then it comes back.
    sim.setFaults([](MeterSim::Faults& f) { f.silent = true; });
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commNoMeter; }, 15000));
    const std::uint64_t before = monitorSession().live.store.endIndex();
    ASSERT_TRUE(waitUntil([&] { return monitorSession().live.store.endIndex() > before + 20; }));
    const std::uint64_t dataBefore = dataSamples();
    sim.setFaults([](MeterSim::Faults& f) { f.silent = false; });
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return dataSamples() >= dataBefore + 40; }));
    const SampleStore& st = monitorSession().live.store;
    const auto gaps = st.gapRuns(st.firstIndex(), st.endIndex());
    ASSERT_FALSE(gaps.empty());
    EXPECT_GE(gaps.back().end - gaps.back().first, 20u);
    EXPECT_LT(gaps.back().end, st.endIndex());  // readings again after it
    live->fitAll();
    EXPECT_GE(live->gapsShown(), 1);
    // Statistics skip the gap: still the one reading.
    EXPECT_EQ(monitorSession().live.sinceReset()[chFwdPower].stdDev(), 0.0);
    EXPECT_EQ(cell(live->resetTable, 0, 3), QStringLiteral("25.00"));
    saveScreen(frmMonitor, "monitor-gap.png");

    live->powerAxisBox->setCurrentIndex(1);
    EXPECT_EQ(live->plot->yAxis->label(), QStringLiteral("Forward (dBm)"));
    EXPECT_EQ(live->reflectedAxis()->label(), QStringLiteral("Reflected (dBm)"));
    EXPECT_TRUE(live->plot->yAxis->range().contains(43.979));          // forward
    EXPECT_TRUE(live->reflectedAxis()->range().contains(30.0));        // reflected, on its own axis
    EXPECT_EQ(cell(live->resetTable, 0, 0), QStringLiteral("43.98"));  // the tables in dBm too
    saveScreen(frmMonitor, "monitor-dbm.png");

    // Reset, the reference and the cursor.
    live->resetButton->click();
    EXPECT_EQ(monitorSession().live.sinceReset()[chFwdPower].count, 0u);
    live->setReferenceButton->click();
    ASSERT_TRUE(monitorSession().live.reference().has_value());
    live->refresh();
    EXPECT_EQ(cell(live->visibleTable, 5, 0), QStringLiteral("0.00"));   // relative dB now
    EXPECT_EQ(cell(live->visibleTable, 6, 0), QStringLiteral("100.0"));  // relative %
    EXPECT_TRUE(live->cursorText(st.timeAt(st.endIndex() - 1)).contains(QStringLiteral("Fwd 25.00 W")));
    EXPECT_TRUE(live->cursorText(st.timeAt(gaps.back().first)).contains(QStringLiteral("no reading")));
}

TEST_F(MonitorE2E, ALoggedMinuteReopensWithTheLiveStatisticsAndExportsBack) {
    const std::string path = dir.file("minute.log");
    frmMain->chooseLogFile = [&] { return std::optional<std::string>(path); };
    frmMain->LogFile1->trigger();
    frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
    frmMain->Frequency1->trigger();
    frmMain->Active1->trigger();
    ASSERT_TRUE(waitUntil([&] { return linesOf(test::readWhole(path)).size() >= 61; }, 30000));
    frmMain->Active1->trigger();
    const std::string logText = test::readWhole(path);
    const std::vector<std::string> lines = linesOf(logText);

    frmMonitor->openLogFile(QString::fromStdString(path));
    ASSERT_TRUE(waitUntil([] { return !frmMonitor->loadingLog(); }, 30000));
    ASSERT_EQ(frmMonitor->tabs->count(), 2);
    TrendView* log = frmMonitor->viewAt(1);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(frmMonitor->tabs->tabText(1), QStringLiteral("minute.log"));
    for (const auto& m : recorder.messages()) EXPECT_EQ(m.caption.find("Open Log"), std::string::npos) << m.text;

    // The same statistics as the live tab over the logged minute (the log has one record a
    // second, the live tab two samples: the counts differ, the figures do not).
    const TrendData& logData = *log->trendData();
    const SampleStore& logStore = logData.store;
    ASSERT_EQ(logStore.size(), lines.size() - 1);
    const SampleStore& st = monitorSession().live.store;
    const RangeSummary liveMinute = st.summarize(st.lowerBound(logStore.timeAt(logStore.firstIndex())),
                                                 st.lowerBound(logStore.timeAt(logStore.endIndex() - 1) + 1000));
    ASSERT_GE(liveMinute.dataSamples, 2 * logStore.size() - 2);
    // To what the log keeps: the watts to six decimals, VSWR three, return loss two, match one.
    const std::pair<Channel, double> channels[] = {
        {chFwdPower, 1e-6}, {chRflPower, 1e-6}, {chVswr, 1e-3}, {chReturnLoss, 1e-2}, {chMatchEff, 0.1}};
    for (const auto& [ch, tolerance] : channels) {
        SCOPED_TRACE(ch);
        const RunningStats& a = logData.sinceReset()[ch];
        const RunningStats& b = liveMinute.stats[ch];
        EXPECT_EQ(a.count, lines.size() - 1);
        EXPECT_NEAR(a.mean, b.mean, tolerance);
        EXPECT_NEAR(a.min, b.min, tolerance);
        EXPECT_NEAR(a.max, b.max, tolerance);
        EXPECT_NEAR(a.stdDev(), b.stdDev(), tolerance);
    }
    EXPECT_EQ(liveMinute.stats[chFwdPower].mean, 25.0);
    log->refresh();
    // A log keeps no full scale: five digits at the largest power in it.
    EXPECT_EQ(cell(log->resetTable, 0, 3), QStringLiteral("25.000"));
    EXPECT_EQ(cell(log->resetTable, 0, 5), QString::number(lines.size() - 1));

    frmMonitor->tabs->setCurrentIndex(1);
    saveScreen(frmMonitor, "monitor-reopened-log.png");

    // Exports: PNG at the chart's size and at a chosen one, PDF, and the visible range (all of
    // the log) as CSV, which is the log itself byte for byte.
    const QString png = QString::fromStdString(dir.file("chart.png"));
    ASSERT_TRUE(log->exportPng(png));
    EXPECT_EQ(QImage(png).size(), log->plot->size());
    const QString sized = QString::fromStdString(dir.file("sized.png"));
    ASSERT_TRUE(log->exportPng(sized, 640, 480));
    EXPECT_EQ(QImage(sized).size(), QSize(640, 480));
    const QString pdf = QString::fromStdString(dir.file("chart.pdf"));
    ASSERT_TRUE(log->exportPdf(pdf));
    EXPECT_EQ(test::readWhole(pdf.toStdString()).substr(0, 5), "%PDF-");
    const QString csv = QString::fromStdString(dir.file("range.csv"));
    ASSERT_TRUE(log->exportCsv(csv));
    EXPECT_EQ(test::readWhole(csv.toStdString()), logText);

    // Part of it: exactly the log's lines in that span.
    const std::int64_t from = log->visibleFromMs() + 10'000, to = log->visibleFromMs() + 20'000;
    log->setVisibleRange(from, to);
    ASSERT_TRUE(log->exportCsv(csv));
    const std::vector<std::string> part = linesOf(test::readWhole(csv.toStdString()));
    ASSERT_GE(part.size(), 10u);
    EXPECT_EQ(part[0], lines[0]);
    const auto at = std::find(lines.begin(), lines.end(), part[1]);
    ASSERT_NE(at, lines.end());
    EXPECT_TRUE(std::equal(part.begin() + 1, part.end(), at));

    // The live tab's CSV writes its samples as the log writes its records, with the
    // milliseconds in the time: two samples a second, every row distinct and in order.
    frmMonitor->liveView->setVisibleRange(logStore.timeAt(logStore.firstIndex()),
                                          logStore.timeAt(logStore.endIndex() - 1));
    const QString liveCsv = QString::fromStdString(dir.file("live.csv"));
    ASSERT_TRUE(frmMonitor->liveView->exportCsv(liveCsv));
    const std::vector<std::string> liveLines = linesOf(test::readWhole(liveCsv.toStdString()));
    ASSERT_GT(liveLines.size(), 60u);
    const std::set<std::string> logged(lines.begin(), lines.end());
    EXPECT_EQ(liveLines[0], lines[0]);
    std::string previousTime;
    for (std::size_t i = 1; i < liveLines.size(); ++i) {
        const std::string& l = liveLines[i];
        const std::size_t dot = l.find('.', l.find(','));
        ASSERT_NE(dot, std::string::npos) << l;
        EXPECT_TRUE(logged.count(l.substr(0, dot) + l.substr(dot + 4))) << l;
        // "10:00:18.500 AM": the same day, so the text orders as the time does.
        const std::string time = l.substr(0, l.find(' ', dot));
        EXPECT_GT(time, previousTime) << l;
        previousTime = time;
    }

    // Printing goes to a PDF printer here, in place of the print dialog.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string printed = dir.file("printed.pdf");
    printer.setOutputFileName(QString::fromStdString(printed));
    log->printTo(printer);
    EXPECT_GT(std::filesystem::file_size(printed), 1000u);

    // The statistics as tab-separated text.
    const QString tsv = log->statisticsText();
    EXPECT_TRUE(tsv.startsWith(QStringLiteral("Visible range\tCurrent\tMinimum")));
    EXPECT_TRUE(tsv.contains(QStringLiteral("\nForward W\t25.000\t25.000\t25.000\t25.000\t0.000\t")));
}

TEST_F(MonitorE2E, AFileThatIsNoLogIsNamedInTheMessage) {
    const std::string path = dir.file("other.csv");
    test::writeWhole(path, "Name,Value\r\nalpha,1.5\r\n");
    frmMonitor->openLogFile(QString::fromStdString(path));
    ASSERT_TRUE(waitUntil([] { return !frmMonitor->loadingLog(); }));
    EXPECT_EQ(frmMonitor->tabs->count(), 1);
    ASSERT_FALSE(recorder.messages().empty());
    const auto& m = recorder.messages().back();
    EXPECT_EQ(m.caption, "Open Log");
    EXPECT_NE(m.text.find(path), std::string::npos);
    EXPECT_NE(m.text.find("not a VRXTool log"), std::string::npos);
}

// A named pipe with no writer, and a link to a device that never ends: each is refused by name
// at once, while the window goes on polling and showing samples. Were the open to wait, a
// writer comes after a while to let it go, and the wrong message fails the test.
TEST_F(MonitorE2E, APipeOrADeviceOpenedAsALogIsRefusedWhileTheWindowGoesOnPolling) {
    const std::string fifo = dir.file("pipe.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.file("zero.log");
    std::filesystem::create_symlink("/dev/zero", zero);
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c :
         {Case{fifo, "it is a named pipe, not a regular file"}, Case{zero, "it is a device, not a regular file"}}) {
        SCOPED_TRACE(c.path);
        std::atomic<bool> done{false};
        std::thread release([&] {
            for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done || c.path != fifo) return;
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) ::close(fd);
        });
        recorder.clear();
        const std::uint64_t before = dataSamples();
        QTimer::singleShot(0, frmMonitor, [&] { frmMonitor->openLogFile(QString::fromStdString(c.path)); });
        const bool told = waitUntil([&] { return !recorder.messages().empty() && dataSamples() >= before + 20; });
        done = true;
        release.join();
        ASSERT_TRUE(told);
        EXPECT_FALSE(frmMonitor->loadingLog());
        EXPECT_EQ(frmMonitor->tabs->count(), 1);
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].text, "The file " + c.path + " could not be opened: " + c.reason + ".");
        EXPECT_EQ(recorder.messages()[0].caption, "Open Log");
    }
}

}  // namespace
}  // namespace vrx
