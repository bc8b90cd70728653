// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of the alarms on the offscreen platform: the settings dialog, the stored
// settings, the action runner with real processes, and the main window's alarms on nothing
// but the panel, the window and the settings file they are given.

#include "alarms/AlarmAction.h"
#include "alarms/AlarmSettingsStore.h"
#include "alarms/AlarmsDialog.h"
#include "alarms/MainWindowAlarms.h"

#include "base/BackgroundJobs.h"
#include "base/Messages.h"
#include "display/DisplayCycle.h"
#include "display/PanelView.h"
#include "display/Samples.h"
#include "logging/LogTestFiles.h"
#include "support/ProcessGroup.h"
#include "support/TestMeter.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vrx {
namespace {

using test::readWhole;
using test::waitFor;
using test::writeWhole;

// Collects messages as "caption: text" for as long as it lives, then puts the previous sink back.
// The installed lambda holds `this`, so a Recorder must stay where it was built, and nested ones
// must end in reverse order, as scopes make them do.
struct Recorder {
    Recorder()
        : previous(setMessageSink([this](const std::string& text, const std::string& caption) {
              messages.push_back(caption + ": " + text);
          })) {}
    ~Recorder() { setMessageSink(std::move(previous)); }
    // Declared before `previous`, so the vector exists by the time the constructor installs the
    // sink that writes to it.
    std::vector<std::string> messages;
    MessageSink previous;
};

// The numbers given here are exact in binary (1.75, 0.25, 0.125 and so on), so tests can compare
// with == after a trip through text. A value such as 0.1 would make that depend on how the text is
// rounded.
AlarmSettings someSettings() {
    AlarmSettings s;
    s[AlarmKind::vswrAbove] = {true, 1.75, 0.25, 2.5, true};
    s[AlarmKind::forwardBelow] = {true, 0.5, 0.125, 0, false};
    s[AlarmKind::noSensor] = {true, 12, 0, 0, true};
    s.sound = true;
    s.action.program = "/usr/local/bin/inhibit line";
    // A space in the path, an empty argument, quotes and shell characters: a step that joined,
    // split or expanded these strings would change the list. The dialog, store and runner tests
    // all use it.
    s.action.arguments = {"two words", "it's \"quoted\"", "a;b && c", "", "$HOME `id`", "last"};
    return s;
}

// --- the dialog -----------------------------------------------------------------------

TEST(AlarmsDialog, ShowsAndReadsBackEverySettingWithTheRegionalSeparator) {
    // The separator given here serves both directions: 1.75 is shown as "1,75" and has to be read
    // back as 1.75.
    TfrmAlarms dlg(nullptr, ",");
    const AlarmSettings s = someSettings();
    dlg.showSettings(s);
    const auto& vswr = dlg.rows[static_cast<std::size_t>(alarmIndex(AlarmKind::vswrAbove))];
    EXPECT_EQ(vswr.limit->text(), QStringLiteral("1,75"));
    EXPECT_EQ(vswr.delay->text(), QStringLiteral("2,5"));
    // This alarm takes neither a hysteresis nor a delay. someSettings() holds 0 for both, and the
    // comparison below expects those zeros back from the disabled fields.
    const auto& noSensor = dlg.rows[static_cast<std::size_t>(alarmIndex(AlarmKind::noSensor))];
    EXPECT_FALSE(noSensor.hysteresis->isEnabled());
    EXPECT_FALSE(noSensor.delay->isEnabled());
    dlg.show();
    EXPECT_TRUE(dlg.grab().save(QStringLiteral(VRX_ARTIFACT_DIR "/alarms-dialog.png")));
    // In place before the fields are read, because a refused entry is reported through the message
    // sink.
    Recorder recorder;
    const std::optional<AlarmSettings> back = dlg.enteredSettings();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);  // the empty argument and every quote and ';' included
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(AlarmsDialog, RefusesAnEntryWithItsReasonAndStaysOpen) {
    TfrmAlarms dlg(nullptr, ".");
    dlg.showSettings(AlarmSettings{});
    // In the last case the hysteresis of 6 W is more than the limit of 5 W: the alarm would clear
    // at 5 - 6 = -1 W, which no power reaches.
    const struct {
        AlarmKind kind;
        const char* limit;
        const char* hysteresis;
        const char* message;
    } cases[] = {
        {AlarmKind::vswrAbove, "two", "0.1", "Alarm Settings: VSWR above: the limit \"two\" is not a number."},
        {AlarmKind::vswrAbove, "0.8", "0.1",
         "Alarm Settings: VSWR above: the limit must be greater than 1 (the VSWR is never below 1)."},
        {AlarmKind::reflectedAbove, "5", "6",
         "Alarm Settings: Reflected power above: the hysteresis must be less than the limit (5 W), or the power "
         "could never fall far enough to clear the alarm."},
    };
    for (const auto& c : cases) {
        // Clears what the case before typed, so that "0.8" left in the VSWR row cannot be what
        // refuses the reflected power case. The alarms are off in these settings, so an entry is
        // checked even when its alarm is not switched on.
        dlg.showSettings(AlarmSettings{});
        const auto& row = dlg.rows[static_cast<std::size_t>(alarmIndex(c.kind))];
        row.limit->setText(QString::fromUtf8(c.limit));
        row.hysteresis->setText(QString::fromUtf8(c.hysteresis));
        // A new recorder for each case, so the count of one message below belongs to this case
        // alone.
        Recorder recorder;
        dlg.show();
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible()) << c.message;
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0], c.message);
        dlg.hide();
    }
    // Arguments without a program are no action.
    dlg.showSettings(AlarmSettings{});
    dlg.memArguments->setPlainText(QStringLiteral("--now"));
    Recorder recorder;
    EXPECT_FALSE(dlg.enteredSettings());
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], "Alarm Settings: Action: give the program to run, or remove its arguments.");
}

// editSettings() blocks in a modal run, so each step is queued with whenShown() before the call
// and acts from inside that run. The three runs share one dialog, which shows whether a cancelled
// entry leaks into the next opening.
TEST(AlarmsDialog, EditSettingsGivesWhatOkTookAndNothingOnCancel) {
    TfrmAlarms dlg(nullptr, ".");
    const auto& fwd = dlg.rows[static_cast<std::size_t>(alarmIndex(AlarmKind::forwardAbove))];
    // Acts inside the modal run, once it shows.
    auto whenShown = [&](std::function<void()> act) {
        // `act` is captured by value because whenShown() has returned, and its parameter is gone,
        // before the timer fires.
        QTimer::singleShot(0, &dlg, [&dlg, act] {
            ASSERT_TRUE(dlg.isVisible());
            act();
            // If the step did not close the dialog, it is closed here, so that the test fails
            // instead of waiting in the modal run for good.
            if (dlg.isVisible()) {
                ADD_FAILURE() << "dialog still open";
                dlg.done(0);
            }
        });
    };
    whenShown([&] {
        fwd.enabled->setChecked(true);
        fwd.limit->setText(QStringLiteral("80"));
        dlg.accept();
    });
    // Kept as the settings in force for the two runs below, which is where their limit of 80 comes
    // from.
    std::optional<AlarmSettings> got = dlg.editSettings(AlarmSettings{});
    ASSERT_TRUE(got);
    EXPECT_TRUE((*got)[AlarmKind::forwardAbove].enabled);
    EXPECT_EQ((*got)[AlarmKind::forwardAbove].limit, 80.0);

    whenShown([&] {
        fwd.limit->setText(QStringLiteral("90"));
        dlg.reject();
    });
    EXPECT_FALSE(dlg.editSettings(*got));
    // The next opening shows the settings in force again, not what was typed and cancelled.
    whenShown([&] {
        EXPECT_EQ(fwd.limit->text(), QStringLiteral("80"));
        dlg.reject();
    });
    EXPECT_FALSE(dlg.editSettings(*got));
}

// --- the stored settings ------------------------------------------------------------------

TEST(AlarmSettingsStore, WritesAndReadsBack) {
    test::ScratchFolder dir;
    const QString file = QString::fromStdString(dir.file("VRXTool.conf"));
    const AlarmSettings s = someSettings();
    {
        // The inner scope ends the writer, whose destructor flushes pending changes, before a
        // second QSettings opens the same file.
        QSettings settings(file, QSettings::IniFormat);
        writeAlarmSettings(settings, s);
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    QSettings settings(file, QSettings::IniFormat);
    std::string problem;
    EXPECT_EQ(readAlarmSettings(settings, problem), s);
    EXPECT_EQ(problem, "");
    // Nothing stored: every alarm off, no message.
    QSettings empty(QString::fromStdString(dir.file("none.conf")), QSettings::IniFormat);
    EXPECT_EQ(readAlarmSettings(empty, problem), AlarmSettings{});
    EXPECT_EQ(problem, "");
}

TEST(AlarmSettingsStore, IgnoresADamagedStoreAsAWholeAndSaysSo) {
    // The backslash is how QSettings spells a nested key in an INI file: VswrAbove\limit under
    // [Alarms] is the key Alarms/VswrAbove/limit. `problem` is just a fragment to look for in the
    // message.
    const struct {
        const char* name;
        const char* text;
        const char* problem;
    } cases[] = {
        {"text for a number", "[Alarms]\nVswrAbove\\enabled=true\nVswrAbove\\limit=two\n", "not a number"},
        {"a limit the dialog refuses", "[Alarms]\nVswrAbove\\enabled=true\nVswrAbove\\limit=0.5\n",
         "VSWR above: the limit must be greater than 1"},
        {"a delay too long", "[Alarms]\nForwardAbove\\delay=600\n", "the delay must be from 0 to 60 s"},
        {"a yes/no that is neither", "[Alarms]\nNoVrx\\latching=perhaps\n", "yes/no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchFolder dir;
        const std::string path = dir.file("VRXTool.conf");
        // Adds a valid entry to the same section. The read must still give plain defaults, so
        // neither this one nor the valid enabled=true of the first two cases may be kept.
        writeWhole(path, std::string(c.text) + "sound=true\n");
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        std::string problem;
        EXPECT_EQ(readAlarmSettings(settings, problem), AlarmSettings{});
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // The message has to name the file too, so the user can find what to mend.
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
    }
}

// --- the action -----------------------------------------------------------------------------

class AlarmActions : public testing::Test {
protected:
    // The callback checks that the runner hands back the event it was started with, and gathers
    // the outcomes in the order they arrive.
    AlarmActions() {
        runner.onDone = [this](const AlarmEvent& done, const std::string& outcome) {
            EXPECT_EQ(done.alarm, AlarmKind::reflectedAbove);
            outcomes.push_back(outcome);
        };
        trip.alarm = AlarmKind::reflectedAbove;
        trip.value = 7.25;
        trip.limit = 5;
        // Comes out as "2026-12-21 15:04:05" in VRX_TIME, and the value and limit above as "7.25"
        // and "5".
        trip.when.local = LocalDateTime{2026, 12, 21, 1, 15, 4, 5, 0, ""};
    }
    // Writes a shell script into the test's folder, makes it executable and returns its path. The
    // runner is given this path as the program, so the script needs both the #! line and the
    // execute permission.
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = dir.file(name);
        writeWhole(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Declared first and so destroyed last: the runner, whose end kills what is still running,
    // goes before the folder that holds the scripts.
    test::ScratchFolder dir;
    AlarmActionRunner runner;
    AlarmEvent trip;
    std::vector<std::string> outcomes;
};

TEST_F(AlarmActions, ArgumentsReachTheProgramUnchangedWithTheAlarmInItsEnvironment) {
    const std::string out = dir.file("out");
    AlarmAction a;
    // The script puts each argument in brackets on a line of its own, so an empty one shows as
    // "[]". It sorts the variables because env promises no order. Both files are complete before
    // it exits, so they can be read once the outcome is in.
    a.program = script("record", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + out +
                                     ".args\"\nenv | grep -E '^VRX_(ALARM|VALUE|LIMIT|TIME)=' | sort > \"" + out +
                                     ".env\"\nexit 3\n");
    a.arguments = someSettings().action.arguments;
    runner.run(a, trip);
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }, 20000));
    // A program that ran and returned non-zero is reported by its status, not as a failure to
    // start.
    EXPECT_EQ(outcomes[0], "exit status 3");
    EXPECT_EQ(readWhole(out + ".args"), "[two words]\n[it's \"quoted\"]\n[a;b && c]\n[]\n[$HOME `id`]\n[last]\n");
    EXPECT_EQ(readWhole(out + ".env"),
              "VRX_ALARM=Reflected power above\nVRX_LIMIT=5\nVRX_TIME=2026-12-21 15:04:05\nVRX_VALUE=7.25\n");
}

TEST_F(AlarmActions, AProgramThatCannotStartIsReported) {
    AlarmAction a;
    a.program = dir.file("no such program");
    runner.run(a, trip);
    // The second way to fail: the file exists, but the chmod below takes away the execute
    // permission that script() gave it.
    a.program = script("not-executable", "exit 0\n");
    ::chmod(a.program.c_str(), 0644);
    runner.run(a, trip);
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }, 20000));
    // rfind() from position 0 is a test for the prefix; the reason after it may differ between the
    // two failures.
    for (const std::string& o : outcomes) EXPECT_EQ(o.rfind("failed to start: ", 0), 0u) << o;
}

TEST_F(AlarmActions, AHangingProgramIsKilledWithWhatItStarted) {
    const std::string pidFile = dir.file("child.pid");
    AlarmAction a;
    // Writes down the process id of the background sleep, then waits for it, so the script and its
    // child both hang until the time-out of 500 ms.
    a.program = script("hang", "sleep 600 &\necho $! > \"" + pidFile + "\"\nwait\n");
    runner.timeoutMs = 500;
    runner.run(a, trip);
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }, 30000));
    EXPECT_EQ(outcomes[0], "killed after 0.5 s");
    const std::string pidText = readWhole(pidFile);
    ASSERT_FALSE(pidText.empty());
    // Signal 0 sends nothing and just asks whether the process exists. A killed process still
    // counts until it is reaped, so the check below waits for it to go.
    const pid_t child = static_cast<pid_t>(std::stol(pidText));
    // The sleep went with the script's process group.
    EXPECT_TRUE(waitFor([&] { return ::kill(child, 0) != 0; }, 10000));
}

TEST_F(AlarmActions, NoMoreThanAFewRunAtOnce) {
    AlarmAction a;
    a.program = script("wait-a-while", "sleep 600\n");
    runner.timeoutMs = 60000;
    // With a limit of 8, `i` runs from 0 to 8, which is nine starts. The first eight sleep well
    // past the wait below and their time-out is 60 s, so the first outcome to arrive is the
    // refusal of the ninth.
    for (int i = 0; i <= AlarmActionRunner::maxRunning; ++i) runner.run(a, trip);
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }, 20000));
    EXPECT_EQ(outcomes[0], "not started: 8 actions still running");
    // The runner's end kills the rest (the fixture's destructor would hang on them otherwise).
}

// An action that starts something and ends at once (`sh -c 'sleep 300 & exit 0'`): its
// outcome comes at once, and what it left behind is killed with its group at the time-out,
// or when the runner goes (the program's exit). Found by the group's id, never by a name.
TEST_F(AlarmActions, WhatAnActionLeftBehindIsKilledWithItsGroup) {
    for (const bool atExit : {false, true}) {
        SCOPED_TRACE(atExit ? "at the runner's end" : "at the time-out");
        const std::string pidFile = dir.file(atExit ? "exit.pid" : "timeout.pid");
        // A runner apart from the fixture's, so that one round can destroy it in the middle of the
        // test.
        auto own = std::make_unique<AlarmActionRunner>();
        std::vector<std::string> done;
        own->onDone = [&](const AlarmEvent&, const std::string& outcome) { done.push_back(outcome); };
        // At the runner's end the time-out is 600 s, so it cannot be what killed the group. In the
        // other round, 1 s leaves time to count the two sleeps first.
        own->timeoutMs = atExit ? 600000 : 1000;
        AlarmAction a;
        a.program = "/bin/sh";
        // $$ is the shell's own process id, used below as the group's id, so this relies on the
        // runner starting the program as the leader of a new group. Without a `wait`, the shell
        // exits and leaves both sleeps running.
        a.arguments = {"-c", "echo $$ > \"" + pidFile + "\"; sleep 300 & sleep 300 & exit 0"};
        own->run(a, trip);
        ASSERT_TRUE(waitFor([&] { return !done.empty(); }, 20000));
        EXPECT_EQ(done[0], "exit status 0");
        const std::string pidText = readWhole(pidFile);
        ASSERT_FALSE(pidText.empty());
        const pid_t group = static_cast<pid_t>(std::stol(pidText));
        ASSERT_EQ(test::livingInGroup(group), 2);  // the two sleeps, after their shell ended
        if (atExit) own.reset();
        EXPECT_TRUE(waitFor([&] { return test::livingInGroup(group) == 0; }, 10000));
        // Killing the leftovers must not report a second outcome for an action that has already
        // ended.
        EXPECT_EQ(done.size(), 1u);
    }
}

// --- the main window's alarms ------------------------------------------------------------

// The alarms with a panel, a window and a settings file of their own: no main window.
class MainWindowAlarmsTest : public testing::Test {
protected:
    MainWindowAlarmsTest() {
        alarms.alert = [this] { ++alerts; };
    }

    // Both readings are in watts. No time passes between samples, since each carries the same
    // SampleTime{}; the limits tried with it have a delay of 0.
    void sample(double fwd, double rfl) {
        alarms.onSample(makeSample(SampleTime{}, meter, LinkReadings{fwd, rfl, true}));
    }
    bool marked(TextId id) const {
        return panel.text(id)->palette().color(QPalette::WindowText) == PanelView::alarmColour();
    }

    // The order of these members matters: the file name comes from the folder, the cycle from the
    // meter and regional settings, the panel from the window and the cycle, and the alarms from
    // nearly all of them. Destruction runs the other way, so the alarms go before what they refer
    // to.
    test::ScratchFolder dir;
    const QString settingsFile = QString::fromStdString(dir.file("VRXTool.conf"));
    QWidget window;
    MeterState meter = test::meter(3);
    RegionalSettings regional;
    DisplayCycle cycle{meter, regional};
    PanelView panel{&window, cycle.model()};
    MainWindowAlarms alarms{{panel, cycle, &window, regional, [this] { return openSettings(); }}};
    int alerts = 0;

    // Gives a new QSettings on the same file at each call, so whoever asks owns its own object and
    // none is shared between the writing job and the test.
    std::unique_ptr<QSettings> openSettings() const {
        return std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    }
};

// Which readout shows an alarm depends on what the display cycle shows in it now.
TEST_F(MainWindowAlarmsTest, ATripMarksTheReadoutsTheCycleShowsItOnAndAsksForAttentionOnce) {
    // In the VSWR cases, 50 W forward and 8 W reflected give a reflection of sqrt(8/50) = 0.4 and
    // a VSWR of 1.4/0.6 = 2.33, above the limit of 2. The mark then goes to the reflected readout
    // while the forward one shows power, and to the forward readout when fwdIsPower is 0.
    const struct {
        const char* name;
        AlarmKind kind;
        AlarmLimit limit;
        double fwd, rfl;  // W
        std::uint8_t fwdIsPower;
        bool fwdMarked, rflMarked;
    } cases[] = {
        {"forward power", AlarmKind::forwardAbove, {true, 50, 5, 0, false}, 80, 1, 1, true, false},
        {"VSWR beside a forward power", AlarmKind::vswrAbove, {true, 2, 0.2, 0, false}, 50, 8, 1, false, true},
        {"VSWR on the forward readout", AlarmKind::vswrAbove, {true, 2, 0.2, 0, false}, 50, 8, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lasts through the whole loop, so the count starts again for each case.
        alerts = 0;
        cycle.fwdIsPower = c.fwdIsPower;
        AlarmSettings s;
        s[c.kind] = c.limit;
        alarms.applySettings(s);
        sample(c.fwd, c.rfl);
        ASSERT_TRUE(alarms.watch.isActive(c.kind));
        EXPECT_EQ(marked(fwdDisplay), c.fwdMarked);
        EXPECT_EQ(marked(rflDisplay), c.rflMarked);
        // The same readings again while the alarm is already active: the count must stay at 1.
        sample(c.fwd, c.rfl);
        EXPECT_EQ(alerts, 1);
        // Back inside the limit: the colours go.
        sample(10, 0.01);
        EXPECT_FALSE(alarms.watch.isActive(c.kind));
        EXPECT_FALSE(marked(fwdDisplay));
        EXPECT_FALSE(marked(rflDisplay));
    }
}

TEST_F(MainWindowAlarmsTest, SettingsAreKeptInTheFileItIsGiven) {
    const AlarmSettings s = someSettings();
    alarms.applySettings(s);
    // Without this wait, the read below could come before the queued write.
    settingsWrites().drain();  // written away from the window's thread
    std::string problem;
    EXPECT_EQ(readAlarmSettings(*openSettings(), problem), s);
    // A second object stands for the next start of the program: it shares the file but not the
    // first one's memory, so its settings can come only from what was stored.
    MainWindowAlarms later{{panel, cycle, &window, regional, [this] { return openSettings(); }}};
    later.loadSettings();
    EXPECT_EQ(later.watch.settings(), s);
}

}  // namespace
}  // namespace vrx
