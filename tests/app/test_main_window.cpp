// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, its menus, the Comm menu, the port prompt, the standard error box and
// start-up, on the offscreen platform with the link replaced by a fake.
#include <gtest/gtest.h>

#include "support/TestMeter.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QActionGroup>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/About.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/QtMessages.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "display/BigReadoutView.h"
#include "display/QtRegional.h"
#include "display/Samples.h"
#include "logging/Log.h"
#include "logging/LogRecord.h"
#include "setups/Password.h"
#include "setups/Setup.h"

namespace vrx {
namespace {

const std::string promptText =
    "Please select a serial port with the Comm menu item to enable communications with the VRX.";
const std::string promptCaption = "Select Serial Port";

struct Message {
    std::string text;
    std::string caption;
};

class MessageRecorder {
public:
    explicit MessageRecorder(std::function<void(const Message&)> also = {})
        : previous_(setMessageSink([this, also](const std::string& text, const std::string& caption) {
              messages.push_back({text, caption});
              if (also) also(messages.back());
          })) {}
    ~MessageRecorder() { setMessageSink(std::move(previous_)); }
    int prompts() const {
        int n = 0;
        for (const auto& m : messages) n += m.text == promptText && m.caption == promptCaption;
        return n;
    }
    std::vector<Message> messages;

private:
    MessageSink previous_;
};

using vrx::test::waitFor;

// Lets queued calls and pending window-system events run.
void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(10);
}

// Stands in for the meter's ports: records what the window asks of its channel, opens what
// it is told to. It outlives the channel, which the program's windows own.
struct FakeLink {
    std::vector<std::string> calls;
    bool opens = true;
    bool throwOnOpen = false;  // a failure nobody expected, for the standard error box
    std::function<std::string(int n)> comAddress;
    std::function<void()> onLend;
};

class RecordingChannel : public MeterChannel {
public:
    explicit RecordingChannel(FakeLink& link) : link_(link) {}
    OpenOutcome openPort(int n) override {
        link_.calls.push_back("open " + std::to_string(n));
        OpenOutcome outcome;
        if (link_.throwOnOpen) {
            outcome.kind = OpenOutcome::Kind::failed;
            outcome.text = "COM" + std::to_string(n) + ": the driver said no";
        } else if (!link_.opens) {
            outcome.kind = OpenOutcome::Kind::refused;
            outcome.text = portNotFoundText;
            outcome.caption = portNotFoundCaption;
        }
        return outcome;
    }
    void closePort() override {
        link_.calls.push_back("close");
        MeterChannel::closePort();
    }
    void resetLink() override { link_.calls.push_back("reset"); }
    QString addressForCom(int n) const override {
        return link_.comAddress ? QString::fromStdString(link_.comAddress(n)) : MeterChannel::addressForCom(n);
    }
    void lendToEditor() override {
        MeterChannel::lendToEditor();
        link_.calls.push_back("lend");
        if (link_.onLend) link_.onLend();
    }

private:
    FakeLink& link_;
};

// The program's windows over a channel that records into `link`.
void createFormsOn(FakeLink& link) { createForms(new RecordingChannel(link)); }

std::vector<QAction*> comItems(const TfrmMain& w) { return {w.COM11, w.COM21, w.COM31, w.COM41}; }

// The marks and enabled flags of COM1..COM4 as "m"/"e"/"-" strings, e.g. "-e me -e -e".
std::string comMenuState(const TfrmMain& w) {
    std::string s;
    for (QAction* a : comItems(w)) {
        if (!s.empty()) s += ' ';
        s += a->isChecked() ? 'm' : '-';
        s += a->isEnabled() ? 'e' : '-';
    }
    return s;
}

// The six windows as main() builds them, the fake link wired in.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        createFormsOn(link);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
    }
    void TearDown() override { destroyForms(); }

    MessageRecorder recorder;
    FakeLink link;
};

TEST_F(MainWindowTest, WindowIsFixedSizeAtItsPlaceWithItsCaption) {
    EXPECT_EQ(frmMain->windowTitle(), QStringLiteral("Varnel Model 4689® Digital Power Meter Orvelo 1.1.0.0"));
    EXPECT_EQ(frmMain->windowTitle().toUtf8(),
              QByteArray("Varnel Model 4689\xC2\xAE Digital Power Meter Orvelo 1.1.0.0"));
    EXPECT_EQ(frmMain->clientArea->size(), QSize(419, 430));
    EXPECT_EQ(frmMain->clientArea->mapTo(frmMain, QPoint(0, 0)).y(), frmMain->menuBar()->height());
    EXPECT_EQ(frmMain->height(), frmMain->menuBar()->height() + 430);
    EXPECT_EQ(frmMain->width(), 419);
    EXPECT_EQ(frmMain->minimumSize(), frmMain->maximumSize());
    EXPECT_EQ(frmMain->pos(), QPoint(17, 28));
    const Qt::WindowFlags flags = frmMain->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(frmMain->clientArea->font().pixelSize(), 11);
    EXPECT_EQ(frmMain->displayTimer->interval(), 500);
    EXPECT_TRUE(frmMain->displayTimer->isActive());
    EXPECT_EQ(frmMain->windowHandle(), QGuiApplication::focusWindow());

    // Only the main window is shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != frmMain) {
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
        }

    QDir().mkpath(QStringLiteral(VRX_ARTIFACT_DIR));
    EXPECT_TRUE(frmMain->grab().save(QStringLiteral(VRX_ARTIFACT_DIR "/main-window.png")));
}

TEST_F(MainWindowTest, ControlsOutsideTheDisplayAreaAreInPlace) {
    struct Case {
        const char* name;
        QRect place;
        const char* caption;
        bool visible;
        bool enabled;
    };
    const Case cases[] = {
        {"Bevel1", {5, 4, 409, 322}, nullptr, true, true},
        {"btnScale", {40, 376, 41, 41}, "", true, true},
        {"btnFwdUnits", {117, 376, 41, 41}, "", true, true},
        {"btnRflUnits", {193, 376, 41, 41}, "", true, true},
        {"btnElemType", {270, 376, 41, 41}, "", true, true},
        {"btnAvgPeak", {346, 376, 41, 41}, "", true, true},
        {"btnSetup", {344, 288, 65, 33}, "KNT Setup", true, false},
        {"btnOffset", {16, 272, 57, 25}, "OffSet", false, true},
        {"Logging", {336, 104, -1, -1}, "Logging", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* w = frmMain->clientArea->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), c.place.topLeft());
        if (c.place.width() > 0) {
            EXPECT_EQ(w->size(), c.place.size());
        }
        EXPECT_EQ(w->isVisibleTo(frmMain), c.visible);
        EXPECT_EQ(w->isEnabled(), c.enabled);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text().toStdString(), c.caption);
            if (!*c.caption) {
                EXPECT_EQ(b->iconSize(), QSize(32, 32));
                EXPECT_EQ(b->icon().pixmap(32, 32).size(), QSize(32, 32));
            }
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text().toStdString(), c.caption);
        }
    }
    EXPECT_EQ(frmMain->Logging->font().pixelSize(), 16);
    // The five pictures differ from one another.
    std::vector<QImage> images;
    for (QPushButton* b :
         {frmMain->btnScale, frmMain->btnFwdUnits, frmMain->btnRflUnits, frmMain->btnElemType, frmMain->btnAvgPeak})
        images.push_back(b->icon().pixmap(32, 32).toImage());
    for (std::size_t i = 0; i < images.size(); ++i)
        for (std::size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i], images[j]) << i << " " << j;
}

TEST_F(MainWindowTest, MenuBarHasItsMenusItemsAndAccessKeys) {
    struct Item {
        const char* name;
        const char* caption;  // empty for a separator
        const char* shortcut = "";
    };
    struct Menu {
        const char* name;
        const char* caption;
        std::vector<Item> items;
    };
    const Menu menus[] = {
        {"File1", "&File", {{"OpenLog1", "&Open Log...", "Ctrl+O"}, {"N3", ""}, {"Exit1", "E&xit", "Ctrl+Q"}}},
        {"Logging1",
         "&Logging",
         {{"Active1", "&Active?"}, {"N1", ""}, {"Frequency1", "F&requency..."}, {"LogFile1", "L&og File..."}}},
        {"Setup1",
         "&Comm",
         {{"COM11", "COM&1"},
          {"COM21", "COM&2"},
          {"COM31", "COM&3"},
          {"COM41", "COM&4"},
          {"N4", ""},
          {"Ports1", "&Ports..."},
          {"ReconnectAutomatically1", "Reconnect &Automatically"},
          {"OpentheLastPortatStart1", "Open the &Last Port at Start"}}},
        {"View1",
         "&View",
         {{"TrendandStatistics1", "&Trend and Statistics", "Ctrl+T"},
          {"BigReadout1", "Big &Readout", "F11"},
          {"N5", ""},
          {"Alarms1", "&Alarms..."},
          {"AcknowledgeAlarms1", "Acknowledge Alarms", "Ctrl+K"}}},
        {"Help1", "&Help", {{"VRXToolHelp1", "&VRXTool Help", "F1"}, {"N2", ""}, {"About1", "A&bout"}}},
    };
    const QList<QAction*> bar = frmMain->menuBar()->actions();
    ASSERT_EQ(bar.size(), std::ssize(menus));
    for (int m = 0; m < std::ssize(menus); ++m) {
        const Menu& want = menus[m];
        SCOPED_TRACE(want.name);
        QMenu* menu = bar[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName().toStdString(), want.name);
        EXPECT_EQ(menu->title().toStdString(), want.caption);
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(want.items.size()));
        for (std::size_t i = 0; i < want.items.size(); ++i) {
            SCOPED_TRACE(want.items[i].name);
            EXPECT_EQ(items[i]->objectName().toStdString(), want.items[i].name);
            EXPECT_EQ(items[i]->isSeparator(), !*want.items[i].caption);
            EXPECT_EQ(items[i]->text().toStdString(), want.items[i].caption);
            EXPECT_EQ(items[i]->shortcut().toString().toStdString(), want.items[i].shortcut);
            EXPECT_TRUE(items[i]->isEnabled());
        }
    }
    EXPECT_EQ(frmMain->VRXToolHelp1->statusTip(), QStringLiteral("Help File"));
    EXPECT_TRUE(frmMain->Active1->isCheckable());
    EXPECT_FALSE(frmMain->Active1->isChecked());
    EXPECT_TRUE(frmMain->ReconnectAutomatically1->isCheckable());
    EXPECT_FALSE(frmMain->ReconnectAutomatically1->isChecked());
    // The COM items are one radio group, unmarked at start.
    EXPECT_EQ(frmMain->comGroup->actions(),
              QList<QAction*>({frmMain->COM11, frmMain->COM21, frmMain->COM31, frmMain->COM41}));
    EXPECT_TRUE(frmMain->comGroup->isExclusive());
    EXPECT_EQ(comMenuState(*frmMain), "-e -e -e -e");
    // Off unless a run before switched it on: the start prompt as always.
    EXPECT_TRUE(frmMain->OpentheLastPortatStart1->isCheckable());
    EXPECT_FALSE(frmMain->OpentheLastPortatStart1->isChecked());
}

// Every menu item, key and picture button says what it does when the pointer rests on it: a
// tooltip of its own, not the caption Qt falls back to. The menus show them.
TEST_F(MainWindowTest, EveryMenuItemKeyAndButtonHasATooltip) {
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        EXPECT_TRUE(menu->toolTipsVisible()) << menu->objectName().toStdString();
        for (QAction* item : menu->actions()) {
            if (item->isSeparator()) continue;
            if (item->menu()) {
                walk(item->menu());
                continue;
            }
            QString caption = item->text();
            caption.remove(QLatin1Char('&'));
            EXPECT_FALSE(item->toolTip().isEmpty()) << item->objectName().toStdString();
            EXPECT_NE(item->toolTip(), caption) << item->objectName().toStdString() << " has no tooltip of its own";
        }
    };
    for (QAction* top : frmMain->menuBar()->actions())
        if (top->menu()) walk(top->menu());
    for (QPushButton* b : frmMain->clientArea->findChildren<QPushButton*>())
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
}

// Each COM item names the device it opens, in its tooltip and its status tip, as the mapping
// stands when the Comm menu opens.
TEST_F(MainWindowTest, ComItemsNameTheirDevice) {
    std::array<std::string, 5> mapped{"", "/dev/ttyUSB0", "/dev/ttyS1", "tcp://meter.lan:4001", "/dev/ttyS3"};
    link.comAddress = [&mapped](int n) { return mapped[static_cast<std::size_t>(n)]; };
    emit frmMain->Setup1->aboutToShow();
    for (int n = 1; n <= 4; ++n) {
        const QString want =
            QStringLiteral("COM%1 opens %2").arg(n).arg(QString::fromStdString(mapped[static_cast<std::size_t>(n)]));
        EXPECT_EQ(frmMain->comItem(n)->toolTip(), want);
        EXPECT_EQ(frmMain->comItem(n)->statusTip(), want);
    }
    mapped[1] = "/dev/serial/by-id/usb-FTDI-if00";  // the Ports dialog changed it
    emit frmMain->Setup1->aboutToShow();
    EXPECT_EQ(frmMain->COM11->toolTip(), QStringLiteral("COM1 opens /dev/serial/by-id/usb-FTDI-if00"));
}

// A click as the menu delivers it: through the event loop, so an escaping exception goes
// to the standard error box.
void click(QAction* item) {
    QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    settle();
}

TEST_F(MainWindowTest, CommMenuMarksGreysAndClosesOnASecondClick) {
    click(frmMain->COM21);
    EXPECT_EQ(comMenuState(*frmMain), "-- me -- --");
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open 2", "reset"}));
    // A picture of the open menu, to look at the radio marks and the greyed items.
    frmMain->Setup1->popup(frmMain->mapToGlobal(QPoint(100, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain->Setup1));
    QDir().mkpath(QStringLiteral(VRX_ARTIFACT_DIR));
    EXPECT_TRUE(frmMain->Setup1->grab().save(QStringLiteral(VRX_ARTIFACT_DIR "/comm-menu.png")));
    frmMain->Setup1->hide();

    link.calls.clear();
    click(frmMain->COM21);
    EXPECT_EQ(comMenuState(*frmMain), "-e -e -e -e");
    EXPECT_EQ(link.calls, (std::vector<std::string>{"close", "reset"}));

    // Changing ports: the marked one first, then another.
    link.calls.clear();
    click(frmMain->COM41);
    click(frmMain->COM41);
    click(frmMain->COM11);
    EXPECT_EQ(comMenuState(*frmMain), "me -- -- --");
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open 4", "reset", "close", "reset", "open 1", "reset"}));
}

TEST_F(MainWindowTest, CommMenuLeavesEverythingUnmarkedWhenThePortDoesNotOpen) {
    link.opens = false;
    for (QAction* item : comItems(*frmMain)) {
        link.calls.clear();
        click(item);
        EXPECT_EQ(comMenuState(*frmMain), "-e -e -e -e");
        ASSERT_EQ(link.calls.size(), 2u);
        EXPECT_EQ(link.calls[1], "reset");
    }
    link.calls.clear();
    recorder.messages.clear();
    link.opens = true;
    click(frmMain->COM31);
    EXPECT_EQ(comMenuState(*frmMain), "-- -- me --");
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(MainWindowTest, UnreportedOpenFailureGoesToTheErrorBoxWithoutMarkOrReset) {
    settle();
    recorder.messages.clear();
    link.throwOnOpen = true;
    click(frmMain->COM31);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, "COM3: the driver said no.");
    EXPECT_EQ(recorder.messages[0].caption, "VRXTool");
    EXPECT_EQ(comMenuState(*frmMain), "-e -e -e -e");
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open 3"}));

    // The program goes on.
    link.throwOnOpen = false;
    click(frmMain->COM31);
    EXPECT_EQ(comMenuState(*frmMain), "-- -- me --");
}

TEST_F(MainWindowTest, LostPortIsUnmarkedAndNamedToTheUser) {
    click(frmMain->COM21);
    settle();
    recorder.messages.clear();
    frmMain->commPortLost(QStringLiteral("/dev/pts/17"));
    EXPECT_EQ(comMenuState(*frmMain), "-e -e -e -e");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_NE(recorder.messages[0].text.find("/dev/pts/17"), std::string::npos) << recorder.messages[0].text;

    // A new choice works as at start.
    link.calls.clear();
    click(frmMain->COM11);
    EXPECT_EQ(comMenuState(*frmMain), "me -- -- --");
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open 1", "reset"}));
}

// The panel shows what the channel's tick made of the readings; the tick itself (and its
// interrogation while no meter is linked) is the channel's, tested there.
TEST_F(MainWindowTest, PanelShowsEachTicksReadings) {
    frmMain->displayTimer->stop();  // the ticks below are the only ones
    MeterState& meter = frmMain->meter;
    meter.features = 3;
    meter.fwdFullScale = 100.0f;
    meter.rflFullScale = 10.0f;
    meter.setDynRange(30.0);
    meter.commState = commData;
    frmMain->displayCycle.displayTimerTimer(LinkReadings{25.0, 1.0, true});
    frmMain->renderTick();
    const QString point = QString::fromStdString(frmMain->displayCycle.model().decimalSeparator());
    EXPECT_EQ(frmMain->panelView->text(fwdDisplay)->text(), "25" + point + "00");
    EXPECT_EQ(frmMain->panelView->text(rflDisplay)->text(), "1" + point + "000");

    meter.commState = commNoMeter;
    frmMain->displayTimerTimer();  // a whole tick of the channel, the panel drawn after it
    EXPECT_FALSE(frmMain->panelView->label(segNoVRX)->isHidden());
}

TEST_F(MainWindowTest, KntSetupStopsTheTickAndLendsTheLinkBeforeTheEditorShows) {
    bool tickingAtLend = true, editorAtLend = true;
    link.onLend = [&] {
        tickingAtLend = frmMain->displayTimer->isActive();
        editorAtLend = setupForm()->isVisible();
    };
    frmMain->btnSetupClick();
    EXPECT_EQ(link.calls, (std::vector<std::string>{"lend"}));
    EXPECT_FALSE(tickingAtLend);
    EXPECT_FALSE(editorAtLend);
    EXPECT_TRUE(setupForm()->isVisible());
    EXPECT_TRUE(frmMain->isHidden());
    setupForm()->hide();
}

// A window built alone, as the logging tests build it, on a channel with no port open.
TEST(MainWindowOnAClosedChannel, TicksAsWithNoMeterAndOpensTheEditorWithNothingToBorrow) {
    MessageRecorder recorder;
    MeterChannel channel;
    TfrmMain w(channel);
    w.displayTimer->stop();
    w.meter.features = 3;
    w.meter.commState = commData;
    w.displayTimerTimer();
    // Zero readings on a meter of no full scale.
    const QString point = QString::fromStdString(w.displayCycle.model().decimalSeparator());
    EXPECT_EQ(w.panelView->text(fwdDisplay)->text(), "0" + point + "00000");
    w.meter.commState = commNoMeter;
    w.displayTimerTimer();
    EXPECT_FALSE(w.panelView->label(segNoVRX)->isHidden());
    w.show();
    w.btnSetupClick();
    EXPECT_FALSE(w.displayTimer->isActive());
    EXPECT_TRUE(w.isHidden());
}

// Shows `w`, gives it the focus, hides it and gives the focus back to the main window, as
// closing a window over the main window does.
void visit(QWidget* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(waitFor([w] { return QGuiApplication::focusWindow() == w->windowHandle(); }));
    w->hide();
    frmMain->activateWindow();
    ASSERT_TRUE(waitFor([] { return QGuiApplication::focusWindow() == frmMain->windowHandle(); }));
    settle();
}

TEST_F(MainWindowTest, PromptAtStartAndAfterAnotherFormWhileNoPortIsMarked) {
    ASSERT_TRUE(waitFor([this] { return recorder.prompts() == 1; }));
    settle();
    EXPECT_EQ(recorder.prompts(), 1);

    visit(aboutForm());
    EXPECT_EQ(recorder.prompts(), 2);
    visit(logFreqForm());
    EXPECT_EQ(recorder.prompts(), 3);

    click(frmMain->COM21);
    visit(aboutForm());
    EXPECT_EQ(recorder.prompts(), 3);

    click(frmMain->COM21);
    EXPECT_EQ(recorder.prompts(), 3);  // unmarking alone does not prompt
    visit(aboutForm());
    EXPECT_EQ(recorder.prompts(), 4);
}

// The windows that most runs never open cost nothing at start: each is built when first asked
// for, over the window it opened over when start-up built it, and kept from then on.
TEST_F(MainWindowTest, RarelyOpenedWindowsAreBuiltOnFirstUseAndKept) {
    EXPECT_EQ(frmSetup, nullptr);
    EXPECT_EQ(frmPassword, nullptr);
    EXPECT_EQ(frmAbout, nullptr);
    EXPECT_EQ(frmLogFreq, nullptr);
    struct Case {
        std::function<QWidget*()> ask;
        std::function<QWidget*()> global;
        std::function<QWidget*()> owner;
        const char* name;
        const char* title;
    };
    const Case cases[] = {
        {[] { return passwordForm(); }, [] { return frmPassword; }, [] { return setupForm(); }, "frmPassword",
         "Password"},
        {[] { return setupForm(); }, [] { return frmSetup; }, [] { return frmMain; }, "frmSetup", "VRX Setups"},
        {[] { return aboutForm(); }, [] { return frmAbout; }, [] { return frmMain; }, "frmAbout", "VRX Orvelo"},
        {[] { return logFreqForm(); }, [] { return frmLogFreq; }, [] { return frmMain; }, "frmLogFreq",
         "Logging Frequency"},
    };
    for (const Case& c : cases) {
        QWidget* built = c.ask();
        ASSERT_NE(built, nullptr) << c.name;
        EXPECT_EQ(c.global(), built) << c.name;
        EXPECT_EQ(c.ask(), built) << c.name << ": built once";
        EXPECT_EQ(built->parentWidget(), c.owner()) << c.name;
        EXPECT_EQ(built->objectName(), c.name);
        EXPECT_EQ(built->windowTitle(), c.title);
        EXPECT_FALSE(built->isVisible()) << c.name;
    }
    // The places they were given at start.
    EXPECT_EQ(frmAbout->pos(), QPoint(114, 122));
    EXPECT_EQ(frmLogFreq->pos(), QPoint(44, 62));
}

// The big readout costs nothing until asked for, and while hidden: it follows the channel's
// samples only while shown, and shows what the panel shows after each tick.
TEST_F(MainWindowTest, BigReadoutFollowsTheChannelOnlyWhileShown) {
    EXPECT_EQ(frmBigReadout, nullptr);
    const std::size_t before = frmComm->samples().subscriberCount();
    frmMain->BigReadout1->trigger();
    ASSERT_NE(frmBigReadout, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmBigReadout));
    EXPECT_EQ(frmComm->samples().subscriberCount(), before + 1);
    EXPECT_TRUE(frmBigReadout->following());
    EXPECT_TRUE(frmBigReadout->windowFlags() & Qt::Window);

    MeterState& m = frmMain->meter;
    m.features = 0xFF;
    m.fwdFullScale = 100.0f;
    m.rflFullScale = 10.0f;
    m.commState = commData;
    frmMain->displayTimer->stop();
    for (int i = 0; i < 3; ++i) frmMain->displayCycle.displayTimerTimer(LinkReadings{47.25, 1.06, true});
    frmMain->renderTick();
    EXPECT_EQ(frmBigReadout->fwdValue->text(), QStringLiteral("47.25"));
    EXPECT_EQ(frmBigReadout->fwdValue->text(), frmMain->panelView->text(fwdDisplay)->text());
    EXPECT_EQ(frmBigReadout->rflValue->text(), frmMain->panelView->text(rflDisplay)->text());
    EXPECT_EQ(frmBigReadout->fwdUnit->text(), QStringLiteral("W"));
    // Digits of a third of the window's height at its first, 16:9 size.
    EXPECT_GE(QFontMetrics(frmBigReadout->fwdValue->font()).tightBoundingRect(QStringLiteral("0")).height(),
              frmBigReadout->height() / 3 - 1);

    // F11 there: full screen and back.
    QTest::keyClick(frmBigReadout, Qt::Key_F11);
    EXPECT_TRUE(frmBigReadout->isFullScreen());
    QTest::keyClick(frmBigReadout, Qt::Key_Escape);
    EXPECT_FALSE(frmBigReadout->isFullScreen());

    frmBigReadout->close();
    EXPECT_EQ(frmComm->samples().subscriberCount(), before);
    EXPECT_FALSE(frmBigReadout->following());
    BigReadoutView* first = frmBigReadout;
    showBigReadout();
    EXPECT_EQ(frmBigReadout, first);  // kept
    EXPECT_EQ(frmComm->samples().subscriberCount(), before + 1);
}

TEST(MainWindowAlone, AsksForNoWindowThatTheProgramHasNotMade) {
    EXPECT_EQ(setupForm(), nullptr);
    EXPECT_EQ(passwordForm(), nullptr);
    EXPECT_EQ(aboutForm(), nullptr);
    EXPECT_EQ(logFreqForm(), nullptr);
}

// The password dialog is asked for from the setup editor while the main window is hidden:
// it opens over the editor, not over the place where the main window was.
TEST_F(MainWindowTest, PasswordDialogOpensOverTheSetupEditor) {
    setupForm()->show();
    frmMain->hide();
    setupForm()->setGeometry(400, 300, 380, 280);
    QPoint centre;
    QTimer::singleShot(0, passwordForm(), [&] {
        centre = passwordForm()->frameGeometry().center();
        passwordForm()->reject();
    });
    QTimer::singleShot(10000, passwordForm(), [] { passwordForm()->reject(); });  // never hang the suite
    passwordForm()->exec();
    EXPECT_TRUE(setupForm()->frameGeometry().contains(centre))
        << centre.x() << "," << centre.y() << " outside the editor";
    setupForm()->hide();
}

// The start prompt comes with the first showing, once: hiding and showing the window again
// (as the setup editor does) is no start.
TEST(MainWindowPrompt, ShownAtTheFirstShowingOnly) {
    MessageRecorder recorder;
    MeterChannel channel;
    TfrmMain w(channel);
    w.show();
    ASSERT_TRUE(waitFor([&] { return recorder.prompts() == 1; }));
    w.hide();
    w.show();
    settle();
    EXPECT_EQ(recorder.prompts(), 1);
}

TEST_F(MainWindowTest, NoPromptAfterAMessageBoxOrAFileDialog) {
    ASSERT_TRUE(waitFor([this] { return recorder.prompts() == 1; }));
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Caption"), QStringLiteral("Text"), QMessageBox::Ok,
                        frmMain);
        visit(&box);
    }
    {
        QFileDialog dialog(frmMain, QStringLiteral("Save logged data to file..."));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        visit(&dialog);
    }
    // Focus leaving the program and coming back.
    frmMain->windowHandle()->requestActivate();
    settle();
    EXPECT_EQ(recorder.prompts(), 1);
}

// The prompt in a real box, closed the way a user closes it: it must not come back.
TEST(MainWindowPrompt, ClosingThePromptDoesNotShowItAgain) {
    int shown = 0;
    bool looked = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isActiveWindow()) {
            // The box as the user sees it: the text, the caption, one OK, no icon, over the window.
            looked = true;
            EXPECT_EQ(box->text().toStdString(), promptText);
            EXPECT_EQ(box->windowTitle().toStdString(), promptCaption);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_TRUE(box->button(QMessageBox::Ok)->icon().isNull());
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->parentWidget(), frmMain);
            EXPECT_TRUE(box->isModal());
            box->button(QMessageBox::Ok)->click();
            // The focus goes back to the window below, as a window manager gives it.
            QTimer::singleShot(0, [] { frmMain->activateWindow(); });
        }
    });
    closer.start();
    auto previous = setMessageSink([&](const std::string& text, const std::string& caption) {
        if (text == promptText && caption == promptCaption) ++shown;
        showMessageBox(text, caption);
    });
    FakeLink link;
    createFormsOn(link);
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::focusWindow() == frmMain->windowHandle(); }));
    settle();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(looked);
    destroyForms();
    setMessageSink(std::move(previous));
}

TEST(StandardErrorBox, ExceptionInAHandlerIsShownAndTheProgramGoesOn) {
    MessageRecorder recorder;
    QObject target;
    bool laterRan = false;
    QMetaObject::invokeMethod(
        &target, [] { throw std::runtime_error("Invalid floating point operation"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &target, [] { throw 42; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &target, [&] { laterRan = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return laterRan; }));
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].text, "Invalid floating point operation.");
    EXPECT_EQ(recorder.messages[0].caption, "VRXTool");
    EXPECT_EQ(recorder.messages[1].text, "An unexpected error occurred.");
}

// Handlers that throw while an error box is open (a timer ticking on under the box): the
// boxes come one after another, never one inside the other, each waiting text once.
TEST(StandardErrorBox, ErrorsWhileABoxIsOpenWaitTheirTurn) {
    QObject target;
    auto post = [&](auto f) { QMetaObject::invokeMethod(&target, f, Qt::QueuedConnection); };
    int depth = 0, deepest = 0;
    std::vector<std::string> texts;
    auto previous = setMessageSink([&](const std::string& text, const std::string&) {
        ++depth;
        deepest = std::max(deepest, depth);
        texts.push_back(text);
        if (texts.size() == 1) {
            // The first box's event loop: three more failures, two of them alike.
            bool ran = false;
            post([] { throw std::runtime_error("Tick failed"); });
            post([] { throw std::logic_error("Other failure"); });
            post([] { throw std::runtime_error("Tick failed"); });
            post([&] { ran = true; });
            waitFor([&] { return ran; });
        }
        --depth;
    });
    bool after = false;
    post([] { throw std::runtime_error("Tick failed"); });
    post([&] { after = true; });
    EXPECT_TRUE(waitFor([&] { return after; }));
    setMessageSink(std::move(previous));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Tick failed.", "Tick failed.", "Other failure."}));
}

TEST(StandardErrorBox, TextEndsWithAFullStopUnlessItEndsInPunctuation) {
    const std::pair<const char*, const char*> cases[] = {
        {"Access violation", "Access violation."},
        {"I/O error 103.", "I/O error 103."},
        {"Stream read error!", "Stream read error!"},
        {"value (3)", "value (3)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(exceptionText(std::runtime_error(in)), out) << in;
}

TEST(StartUp, ErrorEscapingStartUpIsShownAndEndsWithExitCodeZero) {
    MessageRecorder recorder;
    const int code = runProgram([] {
        createForms();
        throw std::runtime_error("Cannot create form");
    });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.back().text, "Cannot create form.");
    EXPECT_EQ(recorder.messages.back().caption, "VRXTool");
    // The windows that were made are gone again.
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmAbout, nullptr);
}

TEST(StartUp, ClosingTheMainWindowEndsTheProgram) {
    MessageRecorder recorder;
    FakeLink link;
    bool mainWindowSeen = false;
    const int code = runProgram([&] {
        createFormsOn(link);
        // The user picks a port, then chooses File, Exit.
        QTimer::singleShot(0, [&] {
            mainWindowSeen = frmMain->isVisible() && frmAbout == nullptr;
            frmMain->COM11->trigger();
            frmMain->Exit1->trigger();
        });
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(mainWindowSeen);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"open 1", "reset"}));
}

// Qt 6.8's locale data writes "Ap" (AM/PM as the locale writes it) where 6.4's wrote "AP".
std::string upperAmPm(std::string pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if ((pattern[i] == 'A' && pattern[i + 1] == 'p') || (pattern[i] == 'a' && pattern[i + 1] == 'P'))
            pattern.replace(i, 2, "AP");
    return pattern;
}

TEST(Regional, SettingsComeFromTheLocaleWithoutTimeZone) {
    const RegionalSettings us = regionalSettings(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.decimalSeparator, ".");
    EXPECT_EQ(us.shortDateFormat, "M/d/yy");
    EXPECT_EQ(upperAmPm(us.longTimeFormat), "h:mm:ss AP");
    EXPECT_EQ(us.amText, "AM");
    const RegionalSettings de = regionalSettings(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.decimalSeparator, ",");
    EXPECT_EQ(de.longTimeFormat, "HH:mm:ss");
    // The zone goes with the brackets or the space around it, wherever it stands.
    const std::pair<QLocale, const char*> zones[] = {
        {QLocale(QLocale::Catalan, QLocale::Spain), "H:mm:ss"},         // "H:mm:ss (t)"
        {QLocale(QLocale::Basque, QLocale::Spain), "HH:mm:ss"},         // "HH:mm:ss (t)"
        {QLocale(QLocale::Cantonese, QLocale::HongKong), "APh:mm:ss"},  // "APh:mm:ss [t]"
        {QLocale(QLocale::Burmese, QLocale::Myanmar), "HH:mm:ss"},      // "t HH:mm:ss"
        {QLocale(QLocale::Belarusian, QLocale::Belarus), "HH:mm:ss"},   // "HH:mm:ss, t"
        {QLocale(QLocale::Albanian, QLocale::Albania), "h:mm:ss AP"},   // "h:mm:ss AP, t"
    };
    for (const auto& [locale, pattern] : zones)
        EXPECT_EQ(upperAmPm(regionalSettings(locale).longTimeFormat), pattern) << locale.name().toStdString();
}

std::vector<std::string> qtMessagesSeen;
void recordQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    qtMessagesSeen.push_back(text.toStdString());
}

// Under LC_ALL=C, Qt 6.8 notes its switch to UTF-8 in four lines on standard error, which
// vrx-logger keeps for its own one-line reports.
TEST(Regional, OnlyTheNoteOfAUtf8SwitchMadeIsDropped) {
    const QtMessageHandler before = qInstallMessageHandler(recordQtMessage);
    dropUtf8LocaleSwitchNote();
    qWarning(
        "Detected locale \"C\" with character encoding \"ANSI_X3.4-1968\", which is not UTF-8.\n"
        "Qt depends on a UTF-8 locale, and has switched to \"C.UTF-8\" instead.\n"
        "If this causes problems, reconfigure your locale. See the locale(1) manual\n"
        "for more information.");
    qWarning(
        "Detected locale \"C\" with character encoding \"ANSI_X3.4-1968\", which is not UTF-8.\n"
        "Qt depends on a UTF-8 locale, but has failed to switch to one.");
    qWarning("This plugin does not support raise()");
    qInfo("Detected locale \"C\", and has switched to");
    qInstallMessageHandler(before);
    ASSERT_EQ(qtMessagesSeen.size(), 3u);
    EXPECT_NE(qtMessagesSeen[0].find("failed to switch"), std::string::npos);
    EXPECT_EQ(qtMessagesSeen[1], "This plugin does not support raise()");
}

// Whatever the user's locale, a log line splits into exactly its ten fields: the separator
// never turns up inside a date, a time or a number.
TEST(Regional, EveryLocaleGivesLogLinesOfTenFields) {
    // An afternoon with a two-digit day and month, so that every pattern letter shows.
    const LocalDateTime when{2026, 12, 21, 1, 15, 4, 9, 0, "CET"};
    const MeterState config = test::meter(3);
    LinkReadings readings;
    readings.fwdReading = 25.0;
    readings.rflReading = 1.0;
    readings.linked = true;
    const MeterSample sample = makeSample(SampleTime{0, when}, config, readings);
    const auto fields = [](const std::string& line, char sep) { return 1 + std::count(line.begin(), line.end(), sep); };
    int locales = 0;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const RegionalSettings r = regionalSettings(locale);
        const char sep = logFieldSeparator(r);
        const std::string record = logRecord(sample, r);
        EXPECT_EQ(fields(record, sep), 10) << locale.name().toStdString() << ": " << record;
        EXPECT_EQ(fields(logHeaderLine(r), sep), 10) << locale.name().toStdString();
        // Nor a comma left over from the time zone, whichever separator the log uses.
        const std::string time = formatDateTime(r.longTimeFormat, when, r);
        EXPECT_EQ(time.find_first_of(",;"), std::string::npos) << locale.name().toStdString() << ": " << time;
        ++locales;
    }
    EXPECT_GT(locales, 100);  // Qt's table, not just the C locale
}

}  // namespace
}  // namespace vrx

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time runs this too, outside of ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vrx::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
