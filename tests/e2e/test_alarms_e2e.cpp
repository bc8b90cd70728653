// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Alarms end to end: the program's windows as main() builds them, linked over the real
// QSerialPort to the simulated meter, with alarms set through the main window's View menu.
// The first case runs the vrx-sim program and steers it through its control FIFO as a user
// would; the second uses the simulator on a thread of the test.

#include "SimHarness.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../logging/LogTestFiles.h"
#include "../support/ProcessGroup.h"
#include "../support/SampleWatch.h"
#include "alarms/AlarmEventText.h"
#include "app/Forms.h"
#include "app/Settings.h"
#include "app/Ui.h"
#include "display/PanelView.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorSession.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::waitUntil;
using test::readWhole;
using test::writeWhole;

// The field after the second comma: the event's type.
std::string eventType(const std::string& line) {
    const std::size_t a = line.find(',');
    const std::size_t b = line.find(',', a + 1);
    const std::size_t c = line.find(',', b + 1);
    return line.substr(b + 1, c - b - 1);
}

std::string scriptAt(const std::string& path, const std::string& body) {
    writeWhole(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// In the colour the label draws its text with.
bool isRed(const QLabel* w) { return w->palette().color(w->foregroundRole()) == PanelView::alarmColour(); }

int countOf(const std::deque<AlarmEvent>& events, AlarmEvent::Type type) {
    int n = 0;
    for (const AlarmEvent& e : events) n += e.type == type;
    return n;
}

class AlarmsE2E : public ::testing::Test {
public:
    void SetUp() override {
        // The settings go to a folder of this test, never to the user's.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.file("config")));
    }
    void TearDown() override { destroyForms(); }

    // Sets the alarms as the dialog would on OK.
    void setAlarms(const AlarmSettings& s) {
        frmMain->alarms->chooseSettings = [s](const AlarmSettings&) { return std::optional<AlarmSettings>(s); };
        frmMain->Alarms1->trigger();
    }
    // Logging at one record a second.
    void startLogging(const std::string& path) {
        frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
        frmMain->Frequency1->trigger();
        frmMain->chooseLogFile = [path] { return std::optional<std::string>(path); };
        frmMain->LogFile1->trigger();
        frmMain->Active1->trigger();
        ASSERT_TRUE(frmMain->Active1->isChecked());
    }

    // The windows linked to `sim` (50 W forward, 0.5 W reflected) and logging to `log`.
    void startLinkedAndLogging(e2e::SimHarness& sim, const std::string& log) {
        sim.setReadings(50, 0.5);
        createForms();
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 15000));
        startLogging(log);
    }

    test::ScratchFolder dir;
    MessageRecorder recorder;
};

// The simulator program with its control FIFO, as a user runs it beside the program.
class SimProgram {
public:
    explicit SimProgram(const test::ScratchFolder& dir) : fifo_(dir.file("vrx-ctl")) {
        const std::string pathFile = dir.file("sim-path");
        process_.setProgram(QStringLiteral(VRX_SIM_PROGRAM));
        process_.setArguments({"--no-pace", "--fwd", "50", "--rfl", "0.5", "--control", QString::fromStdString(fifo_),
                               "--path-file", QString::fromStdString(pathFile)});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        ok_ = process_.waitForStarted(10000) && waitUntil(
                                                    [&] {
                                                        struct stat st {};
                                                        return !readWhole(pathFile).empty() &&
                                                               ::stat(fifo_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
                                                    },
                                                    10000);
        std::string path = readWhole(pathFile);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        qputenv("VRXTOOL_COM1", QByteArray::fromStdString(path));
    }
    ~SimProgram() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(10000);
        qunsetenv("VRXTOOL_COM1");
    }
    bool ok() const { return ok_; }

    // One command line into the FIFO, as `echo "rfl 8" > FIFO` writes it.
    bool command(const std::string& line) {
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string bytes = line + "\n";
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return written;
    }

private:
    std::string fifo_;
    QProcess process_;
    bool ok_ = false;
};

TEST_F(AlarmsE2E, ReflectedPowerRaisedPastAVswrLimitTripsShowsLogsRunsTheActionAndIsAcknowledged) {
    SimProgram sim(dir);
    ASSERT_TRUE(sim.ok());
    createForms();
    int alerts = 0;
    frmMain->alarms->alert = [&] { ++alerts; };

    const std::string record = dir.file("action-record");
    AlarmSettings s;
    s[AlarmKind::vswrAbove] = {true, 2.0, 0.2, 2.0, true};
    s.action.program =
        scriptAt(dir.file("notify"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + record +
                                         ".args\"\nenv | grep -E '^VRX_(ALARM|VALUE|LIMIT|TIME)=' | sort > \"" +
                                         record + ".env\"\n");
    s.action.arguments = {"two words", "it's \"quoted\"", "a;b", "$HOME", ""};
    setAlarms(s);
    // Kept between runs.
    {
        waitForSettingsWrites();
        QSettings stored(QStringLiteral("VRXTool"), QStringLiteral("VRXTool"));
        EXPECT_EQ(stored.fileName().toStdString(), dir.file("config") + "/VRXTool/VRXTool.conf");
        EXPECT_EQ(stored.value("Alarms/VswrAbove/limit").toString(), QStringLiteral("2"));
    }

    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }, 15000));
    const std::string log = dir.file("vrx.log");
    startLogging(log);

    // Each data tick, after the alarms have seen it: the VSWR and whether the alarm showed.
    struct Tick {
        double vswr;
        bool active;
    };
    std::vector<Tick> ticks;
    test::SampleWatch watch(frmMain->displayCycle.samples, [&](const MeterSample& m) {
        if (m.commState == commData)
            ticks.push_back(
                {alarmValue(AlarmKind::vswrAbove, m), frmMain->alarms->watch.isActive(AlarmKind::vswrAbove)});
    });
    QLabel* rfl = frmMain->panelView->text(rflDisplay);
    QLabel* fwd = frmMain->panelView->text(fwdDisplay);
    const QRect rflPlace = rfl->geometry();
    EXPECT_FALSE(isRed(rfl));

    ASSERT_TRUE(sim.command("rfl 8"));  // VSWR 2.33 at 50 W forward
    ASSERT_TRUE(waitUntil([] { return frmMain->alarms->watch.isActive(AlarmKind::vswrAbove); }, 15000));
    // Not before the delay: two seconds of ticks beyond the limit came first.
    std::size_t firstBeyond = 0;
    while (firstBeyond < ticks.size() && !(ticks[firstBeyond].vswr > 2.0)) ++firstBeyond;
    ASSERT_LT(firstBeyond, ticks.size());
    std::size_t tripped = firstBeyond;
    while (tripped < ticks.size() && !ticks[tripped].active) ++tripped;
    EXPECT_GE(tripped - firstBeyond, 4u) << "tripped on the " << tripped - firstBeyond + 1 << "th tick beyond";
    for (std::size_t i = firstBeyond; i < ticks.size(); ++i) EXPECT_GT(ticks[i].vswr, 2.0);
    EXPECT_EQ(alerts, 1);

    // The reflected readout in red, the forward one not, nothing moved.
    ASSERT_TRUE(waitUntil([&] { return isRed(rfl); }, 2000));
    EXPECT_FALSE(isRed(fwd));
    EXPECT_EQ(rfl->geometry(), rflPlace);
    EXPECT_TRUE(frmMain->grab().save(QString::fromStdString(std::string(VRX_ARTIFACT_DIR) + "/alarm-tripped.png")));

    // The action ran with its arguments as they were set and the alarm in its environment.
    ASSERT_TRUE(
        waitUntil([&] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::action) == 1; }, 15000));
    EXPECT_EQ(frmMain->alarms->recentEvents().back().detail, "exit status 0");
    EXPECT_EQ(readWhole(record + ".args"), "[two words]\n[it's \"quoted\"]\n[a;b]\n[$HOME]\n[]\n");
    const std::string env = readWhole(record + ".env");
    EXPECT_NE(env.find("VRX_ALARM=VSWR above\n"), std::string::npos) << env;
    EXPECT_NE(env.find("VRX_LIMIT=2\n"), std::string::npos) << env;
    EXPECT_NE(env.find("VRX_VALUE=2.333\n"), std::string::npos) << env;
    EXPECT_NE(env.find("VRX_TIME=20"), std::string::npos) << env;

    // The Monitor lists the event and shows the alarm in its banner.
    EventList& monitor = monitorSession().events;
    EXPECT_EQ(monitor.activeAlarms(), std::vector<std::string>{"VSWR above 2"});
    ASSERT_FALSE(monitor.events().empty());
    bool listed = false;
    for (const MonitorEvent& m : monitor.events()) listed = listed || m.text == "VSWR above 2: Trip at 2.333";
    EXPECT_TRUE(listed);
    showMonitor();
    ASSERT_NE(frmMonitor, nullptr);
    EXPECT_TRUE(frmMonitor->grab().save(QString::fromStdString(std::string(VRX_ARTIFACT_DIR) + "/alarm-monitor.png")));

    // Back under the limit: latching, so still shown.
    ASSERT_TRUE(sim.command("rfl 0.5"));
    ASSERT_TRUE(
        waitUntil([] { return frmMain->alarms->watch.status(AlarmKind::vswrAbove).state == AlarmState::held; }, 15000));
    EXPECT_TRUE(isRed(rfl));
    EXPECT_EQ(monitor.activeAlarms(), std::vector<std::string>{"VSWR above 2 (held)"});
    frmMain->AcknowledgeAlarms1->trigger();
    EXPECT_FALSE(frmMain->alarms->watch.isActive(AlarmKind::vswrAbove));
    EXPECT_FALSE(isRed(rfl));
    EXPECT_TRUE(monitor.activeAlarms().empty());
    EXPECT_TRUE(
        frmMain->grab().save(QString::fromStdString(std::string(VRX_ARTIFACT_DIR) + "/alarm-acknowledged.png")));

    // The event file beside the log, written as the events happened.
    const std::string events = MainWindowAlarms::eventFileNameFor(log);
    EXPECT_EQ(events, log + ".events.csv");
    // Written by a thread of its own: wait for the five lines.
    EXPECT_TRUE(waitUntil([&] { return test::crlfLines(readWhole(events)).size() >= 5; }));
    const std::vector<std::string> lines = test::crlfLines(readWhole(events));
    ASSERT_EQ(lines.size(), 5u) << readWhole(events);
    EXPECT_EQ(lines[0], alarmEventHeader);
    std::vector<std::string> types;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (eventType(lines[i]) != "Action") types.push_back(eventType(lines[i]));
    EXPECT_EQ(types, (std::vector<std::string>{"Trip", "Clear", "Acknowledge"}));
    EXPECT_NE(lines[1].find(",Trip,VSWR above,2.333,2,"), std::string::npos) << lines[1];
    EXPECT_NE(readWhole(events).find(",Action,VSWR above,2.333,2,exit status 0\r\n"), std::string::npos);
    EXPECT_NE(readWhole(events).find(",Clear,VSWR above,1.222,2,held until acknowledged\r\n"), std::string::npos);
    // The readings log is as it always is.
    EXPECT_EQ(readWhole(log).rfind(test::headerLine, 0), 0u);
    frmMain->Active1->trigger();
    EXPECT_TRUE(recorder.messages().size() <= 1u);  // the port prompt at most
}

TEST_F(AlarmsE2E, AMissingAndAHangingActionAreReportedAndTheProgramGoesOn) {
    e2e::SimHarness sim;
    const std::string log = dir.file("vrx.log");
    ASSERT_NO_FATAL_FAILURE(startLinkedAndLogging(sim, log));

    AlarmSettings s;
    s[AlarmKind::forwardAbove] = {true, 40.0, 5.0, 0.0, false};
    s.action.program = dir.file("no such command");
    setAlarms(s);
    ASSERT_TRUE(
        waitUntil([] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::action) == 1; }, 15000));
    const std::string failed = frmMain->alarms->recentEvents().back().detail;
    EXPECT_EQ(failed.rfind("failed to start: ", 0), 0u) << failed;

    // A program that never ends: killed after 10 s, while the panel goes on.
    s.action.program = scriptAt(dir.file("hang"), "sleep 600\n");
    setAlarms(s);
    sim.setReadings(30, 0.5);
    ASSERT_TRUE(waitUntil([] { return !frmMain->alarms->watch.isActive(AlarmKind::forwardAbove); }, 15000));
    sim.setReadings(50, 0.5);
    ASSERT_TRUE(waitUntil([] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::trip) == 2; }, 15000));
    // Meanwhile the readings move on and the alarm clears.
    QLabel* fwd = frmMain->panelView->text(fwdDisplay);
    const QString at50 = fwd->text();
    sim.setReadings(20, 0.5);
    ASSERT_TRUE(waitUntil([&] { return fwd->text() != at50; }, 15000)) << fwd->text().toStdString();
    EXPECT_FALSE(frmMain->alarms->watch.isActive(AlarmKind::forwardAbove));
    EXPECT_EQ(countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::action), 1);
    ASSERT_TRUE(
        waitUntil([] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::action) == 2; }, 40000));
    EXPECT_EQ(frmMain->alarms->recentEvents().back().detail, "killed after 10 s");

    EXPECT_TRUE(waitUntil(
        [&] { return readWhole(MainWindowAlarms::eventFileNameFor(log)).find("killed after") != std::string::npos; }));
    const std::string events = readWhole(MainWindowAlarms::eventFileNameFor(log));
    EXPECT_NE(events.find(",Action,Forward power above,50,40,failed to start: "), std::string::npos) << events;
    EXPECT_NE(events.find(",Action,Forward power above,50,40,killed after 10 s\r\n"), std::string::npos) << events;
    frmMain->Active1->trigger();
    EXPECT_TRUE(recorder.messages().size() <= 1u);  // the port prompt at most
}

// A value flapping across the limit, and an action that leaves a process behind and ends at
// once: at most the bound of actions start (one message, the event file notes each one not
// started), and nothing of any action's group outlives its time-out or the program.
TEST_F(AlarmsE2E, AFlappingValueStartsABoundedNumberOfActionsAndLeavesNoProcessBehind) {
    e2e::SimHarness sim;
    const std::string log = dir.file("vrx.log");
    ASSERT_NO_FATAL_FAILURE(startLinkedAndLogging(sim, log));
    recorder.clear();
    frmMain->alarms->actionBudget.perMinute = 3;
    frmMain->alarms->actionTimeoutMs = 1500;
    const std::string pids = dir.file("groups");
    AlarmSettings s;
    s[AlarmKind::forwardAbove] = {true, 40.0, 5.0, 0.0, false};
    s.action.program = "/bin/sh";
    s.action.arguments = {"-c", "echo $$ >> '" + pids + "'; sleep 300 & exit 0"};
    setAlarms(s);
    constexpr int trips = 6;
    for (int i = 1; i <= trips; ++i) {
        ASSERT_TRUE(
            waitUntil([&] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::trip) == i; }, 15000));
        sim.setReadings(30, 0.5);
        ASSERT_TRUE(waitUntil([] { return !frmMain->alarms->watch.isActive(AlarmKind::forwardAbove); }, 15000));
        if (i < trips) sim.setReadings(50, 0.5);
    }
    ASSERT_TRUE(
        waitUntil([] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::action) == trips; }, 15000));

    std::vector<pid_t> groups;
    const std::string pidText = readWhole(pids);
    for (std::size_t at = 0, end; (end = pidText.find('\n', at)) != std::string::npos; at = end + 1)
        groups.push_back(static_cast<pid_t>(std::stol(pidText.substr(at, end - at))));
    ASSERT_EQ(groups.size(), 3u);
    for (const pid_t g : groups)
        EXPECT_TRUE(waitUntil([g] { return test::livingInGroup(g) == 0; }, 10000)) << "group " << g;

    const std::string events = readWhole(MainWindowAlarms::eventFileNameFor(log));
    std::size_t notStarted = 0, exited = 0;
    for (const std::string& line : test::crlfLines(events)) {
        notStarted += line.find(
                          ",Action,Forward power above,50,40,not started: 3 actions started in the last "
                          "minute") != std::string::npos;
        exited += line.find(",Action,Forward power above,50,40,exit status 0") != std::string::npos;
    }
    EXPECT_EQ(notStarted, 3u) << events;
    EXPECT_EQ(exited, 3u) << events;
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].caption, "Alarm Action");
    EXPECT_NE(recorder.messages()[0].text.find("started 3 times in the last minute"), std::string::npos);

    // An action just started when the program ends: its group goes with it.
    frmMain->alarms->actionBudget.perMinute = 30;
    frmMain->alarms->actionTimeoutMs = 600000;
    ::unlink(pids.c_str());
    sim.setReadings(50, 0.5);
    ASSERT_TRUE(waitUntil([&] { return readWhole(pids).find('\n') != std::string::npos; }, 15000));
    const pid_t last = static_cast<pid_t>(std::stol(readWhole(pids)));
    ASSERT_TRUE(waitUntil([last] { return test::livingInGroup(last) == 1; }, 10000));
    frmMain->Active1->trigger();
    destroyForms();
    EXPECT_TRUE(waitUntil([last] { return test::livingInGroup(last) == 0; }, 10000));
}

// `block` puts something in the event file's place; `why` is the system's reason it fails.
void expectEventFileFailureToldOnce(AlarmsE2E& t, const std::function<void(const std::string&)>& block,
                                    const std::string& why) {
    e2e::SimHarness sim;
    const std::string log = t.dir.file("vrx.log");
    block(MainWindowAlarms::eventFileNameFor(log));
    ASSERT_NO_FATAL_FAILURE(t.startLinkedAndLogging(sim, log));
    t.recorder.clear();

    AlarmSettings s;
    s[AlarmKind::forwardAbove] = {true, 40.0, 5.0, 0.0, false};
    t.setAlarms(s);
    ASSERT_TRUE(waitUntil([&] { return !t.recorder.messages().empty(); }, 15000));
    sim.setReadings(30, 0.5);  // a clear: a second event that cannot be written either
    ASSERT_TRUE(
        waitUntil([] { return countOf(frmMain->alarms->recentEvents(), AlarmEvent::Type::clear) == 1; }, 15000));
    const std::size_t records = test::crlfLines(readWhole(log)).size();
    ASSERT_TRUE(waitUntil([&] { return test::crlfLines(readWhole(log)).size() >= records + 2; }, 15000));
    EXPECT_TRUE(frmMain->Active1->isChecked());
    ASSERT_EQ(t.recorder.messages().size(), 1u);
    EXPECT_EQ(t.recorder.messages()[0].caption, "Alarm Event Log");
    EXPECT_EQ(t.recorder.messages()[0].text,
              "The alarm event file \"" + MainWindowAlarms::eventFileNameFor(log) + "\" cannot be written: " + why +
                  ".  Alarm events are no longer written to it; the log of readings goes on.");
    frmMain->Active1->trigger();
}

TEST_F(AlarmsE2E, AnEventFileThatCannotBeOpenedIsReportedOnceAndTheLogGoesOn) {
    expectEventFileFailureToldOnce(
        *this, [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory");
}

// Opened, but the writer's thread cannot put the header on the medium.
TEST_F(AlarmsE2E, AnEventFileThatCannotBeWrittenIsReportedOnceAndTheLogGoesOn) {
    expectEventFileFailureToldOnce(
        *this, [](const std::string& path) { std::filesystem::create_symlink("/dev/full", path); },
        "No space left on device");
}

TEST_F(AlarmsE2E, DamagedStoredSettingsAreIgnoredWithOneMessage) {
    std::filesystem::create_directories(dir.file("config") + "/VRXTool");
    writeWhole(dir.file("config") + "/VRXTool/VRXTool.conf",
               "[Alarms]\nForwardBelow\\enabled=true\nForwardBelow\\limit=-3\n");
    createForms();
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& m : recorder.messages())
            if (m.caption == "Alarm Settings") return true;
        return false;
    }));
    EXPECT_FALSE(frmMain->alarms->watch.settings()[AlarmKind::forwardBelow].enabled);
    int settingsMessages = 0;
    for (const auto& m : recorder.messages()) {
        if (m.caption != "Alarm Settings") continue;
        ++settingsMessages;
        EXPECT_NE(m.text.find("Forward power below: the limit must be greater than 0 W."), std::string::npos) << m.text;
    }
    EXPECT_EQ(settingsMessages, 1);
}

}  // namespace
}  // namespace vrx
