// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The setup editor's workflow on a fake clock, with a fake window and a fake meter link:
// the opening pause and delay to the millisecond, the fetch and the send of 20 with their
// stops and messages, the close order, refusals while busy, and an editor destroyed
// during a transfer's nested wait.
#include "setups/SetupEditorFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Messages.h"
#include "setups/SetupLine.h"
#include "setups/SetupRecord.h"
#include "support/FakeLink.h"

namespace vrx {
namespace {

// The shared fake clock, with timers whose ticks run a handler, driven to a given time.
class TickingClock : public testing::FakeClock {
public:
    struct Timer : testing::FakeTimer {
        using FakeTimer::FakeTimer;
        std::function<void()> onTimeout;
    };

    Timer& timer() { return *timers_.emplace_back(std::make_unique<Timer>(*this)); }

    // Moves the clock to t, ticking every period that ends on the way, earliest first.
    void runTo(std::int64_t t) {
        for (;;) {
            Timer* next = nullptr;
            for (const auto& timer : timers_) {
                const auto due = timer->due();
                if (due && *due <= t && (!next || *due < *next->due())) next = timer.get();
            }
            if (!next) break;
            set(*next->due());
            next->takeTick();
            if (next->onTimeout) next->onTimeout();
        }
        set(t);
    }

private:
    std::vector<std::unique_ptr<Timer>> timers_;
};

struct Message {
    std::string text;
    std::string caption;
    bool operator==(const Message&) const = default;
};
void PrintTo(const Message& m, std::ostream* os) { *os << "{" << m.text << " | " << m.caption << "}"; }

const Message retrieveError{"Error retrieving setup information", "Setup Error"};
const Message sendError{"Error sending setup information", "Setup Error"};

// The editor window as the flow sees it. Every call is noted in the journal it shares with
// the fake link, so the order of window and link steps can be checked together.
class FakeWindow : public SetupEditorView {
public:
    explicit FakeWindow(std::vector<std::string>& journal) : journal_(journal) {}

    SetupEditorFlow* flow = nullptr;
    bool visible = false;
    bool buttonsEnabled = true;
    int progress = 0;
    std::map<int, std::string> rows;  // the fetched line each row shows
    std::vector<int> parsedRows;      // every row a line was offered to
    // The rows whose line is no number in field 9, and those too long to be read.
    int nonNumberRow = -1;
    int tooLongRow = -1;

    void setButtonsEnabled(bool enabled) override {
        buttonsEnabled = enabled;
        note(enabled ? "buttons on" : "buttons off");
    }
    void resetProgress() override {
        progress = 0;
        note("progress reset");
    }
    void stepProgress() override {
        progress = std::min(progress + 1, setupCount);
        note("progress step");
    }
    void clearGrid() override {
        rows.clear();
        note("grid cleared");
    }
    bool parseSetupLine(std::string_view text, int row, SetupConversionError* error) override {
        note("parse row " + std::to_string(row));
        parsedRows.push_back(row);
        if (row == nonNumberRow) {
            *error = {fieldFwdScale, "12kW"};
            return false;
        }
        if (row == tooLongRow) return false;
        rows[row] = std::string(text);
        return true;
    }
    std::string buildSetupLine(int row) const override { return "\"line of row " + std::to_string(row) + "\""; }
    // Rows fetched, and rows the user edited or a file filled.
    std::set<int> edited;
    bool rowHoldsSetup(int row) const override { return rows.count(row) > 0 || edited.count(row) > 0; }
    void selectFirstCell() override { note("first cell"); }
    bool windowVisible() const override { return visible; }
    // Close as QWidget::close() does it: the window asks the flow and hides when allowed.
    void closeWindow() override {
        note("close window");
        closeFromWindowSystem();
    }
    bool closeFromWindowSystem() {
        if (!flow->closeRequested()) return false;
        visible = false;
        return true;
    }

private:
    void note(std::string what) { journal_.push_back(std::move(what)); }
    std::vector<std::string>& journal_;
};

// The meter and the main window behind SetupEditorLink.
struct FakeMeter {
    FakeMeter(std::vector<std::string>& notes, const TickingClock& time) : journal(notes), clock(time) {}
    std::vector<std::string>& journal;
    const TickingClock& clock;
    std::vector<int> fetched;
    std::vector<std::int64_t> fetchedAt;
    std::vector<std::string> stored;
    int failFetchAt = 0;  // setup number whose fetch fails
    int failStoreAt = 0;  // setup number whose store fails
    // Runs inside getSetup / storeSetup of setup n, as events do during the real nested wait.
    std::function<void(int n)> duringTransfer;

    static std::string lineOf(int n) { return std::to_string(n) + ",\"S" + std::to_string(n) + "\",N,1,0,0,0"; }

    SetupEditorLink link() {
        SetupEditorLink l;
        l.getSetup = [this](int n, std::string& line) {
            journal.push_back("get " + std::to_string(n));
            fetched.push_back(n);
            fetchedAt.push_back(clock.now());
            if (duringTransfer) duringTransfer(n);
            if (n == failFetchAt) return false;
            line = lineOf(n);
            return true;
        };
        l.storeSetup = [this](int index, const std::string& text) {
            journal.push_back("store " + std::to_string(index));
            if (duringTransfer) duringTransfer(index + 1);
            if (index + 1 == failStoreAt) return false;
            stored.push_back(text);
            return true;
        };
        l.giveBack = [this] { journal.push_back("giveBack"); };
        return l;
    }
};

// The hand-back's own order is the channel's (ChannelCore::giveBack); the flow hands the link
// back once, after the window has closed.
const std::vector<std::string> handBack{"giveBack"};

class EditorFlow : public ::testing::Test {
protected:
    EditorFlow() {
        window.flow = flow.get();
        pauseTimer.onTimeout = [this] { flow->pauseTimerTimer(); };
        getTimer.onTimeout = [this] { flow->getTimerTimer(); };
        previousSink_ = setMessageSink([this](const std::string& text, const std::string& caption) {
            messages.push_back({text, caption});
        });
    }
    ~EditorFlow() override { setMessageSink(std::move(previousSink_)); }

    // What the window does when it is shown (not restored from minimised).
    void show() {
        window.visible = true;
        flow->FormShow();
    }
    void openAndFetch() {
        show();
        clock.runTo(clock.now() + 2000);
        ASSERT_EQ(meter.fetched.size(), 20u);
        ASSERT_FALSE(flow->busy());
        meter.fetched.clear();
        meter.fetchedAt.clear();
    }
    // The journal from entry `from` on.
    std::vector<std::string> since(std::size_t from) const {
        return {journal.begin() + static_cast<std::ptrdiff_t>(std::min(from, journal.size())), journal.end()};
    }

    std::vector<std::string> journal;
    std::vector<Message> messages;
    TickingClock clock;
    TickingClock::Timer& pauseTimer = clock.timer();
    TickingClock::Timer& getTimer = clock.timer();
    FakeWindow window{journal};
    FakeMeter meter{journal, clock};
    SetupEditorLink link = meter.link();
    std::unique_ptr<SetupEditorFlow> flow = std::make_unique<SetupEditorFlow>(link, window, pauseTimer, getTimer);

private:
    MessageSink previousSink_;
};

// ---- opening ----------------------------------------------------------------------------

TEST_F(EditorFlow, OpeningPausesThenFetchesAllTwentyAtExactly2000ms) {
    window.rows[3] = "left from the last opening";
    window.progress = 7;
    show();
    // At once: buttons off, progress and grid cleared; the pause runs on a timer, so the
    // showing returns and events go on meanwhile.
    EXPECT_FALSE(window.buttonsEnabled);
    EXPECT_TRUE(flow->busy());
    EXPECT_EQ(window.progress, 0);
    EXPECT_TRUE(window.rows.empty());
    EXPECT_TRUE(meter.fetched.empty());

    clock.runTo(1999);
    EXPECT_TRUE(meter.fetched.empty()) << "1500 ms pause, then 500 ms on getTimer";
    EXPECT_TRUE(flow->busy());
    EXPECT_FALSE(window.buttonsEnabled);

    clock.runTo(2000);
    std::vector<int> all(setupCount);
    for (int n = 1; n <= setupCount; ++n) all[static_cast<std::size_t>(n - 1)] = n;
    EXPECT_EQ(meter.fetched, all);
    EXPECT_EQ(meter.fetchedAt, std::vector<std::int64_t>(setupCount, 2000));
    for (int r = 0; r < setupCount; ++r) EXPECT_EQ(window.rows[r], FakeMeter::lineOf(r + 1)) << r;
    EXPECT_EQ(window.progress, 20);
    EXPECT_TRUE(window.buttonsEnabled);
    EXPECT_FALSE(flow->busy());
    EXPECT_TRUE(messages.empty());

    // One opening fetches once.
    clock.runTo(60000);
    EXPECT_EQ(meter.fetched.size(), 20u);
}

struct OpeningCase {
    const char* what;
    std::vector<std::pair<std::int64_t, bool>> visibility;  // (time, shown) after the first showing at 0
    std::optional<std::int64_t> fetchAt;                    // when all 20 are fetched; none: never
    std::int64_t buttonsBackAt;
};

TEST_F(EditorFlow, OpeningWhenTheWindowIsHiddenOrShownAgain) {
    const OpeningCase cases[] = {
        {"stays shown", {}, 2000, 2000},
        // The pause still runs out; with no window to fetch for, the opening ends there and
        // the editor is no longer busy.
        {"hidden during the pause", {{1000, false}}, std::nullopt, 1500},
        {"hidden and shown again during the pause", {{500, false}, {1000, true}}, 3000, 3000},
        {"hidden and shown again while getTimer runs", {{1700, false}, {1800, true}}, 3800, 3800},
        {"hidden during the pause, shown after it", {{1000, false}, {1600, true}}, 3600, 3600},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        meter.fetched.clear();
        meter.fetchedAt.clear();
        pauseTimer.stop();
        getTimer.stop();
        clock.set(0);
        show();
        for (const auto& [at, shown] : c.visibility) {
            clock.runTo(at);
            if (shown)
                show();
            else
                window.visible = false;
        }
        clock.runTo(c.buttonsBackAt - 1);
        EXPECT_TRUE(flow->busy());
        EXPECT_FALSE(window.buttonsEnabled);
        EXPECT_TRUE(meter.fetched.empty());
        clock.runTo(c.buttonsBackAt);
        EXPECT_FALSE(flow->busy());
        EXPECT_TRUE(window.buttonsEnabled);
        clock.runTo(60000);
        if (c.fetchAt)
            EXPECT_EQ(meter.fetchedAt, std::vector<std::int64_t>(setupCount, *c.fetchAt));
        else
            EXPECT_TRUE(meter.fetched.empty());
    }
}

// ---- fetch --------------------------------------------------------------------------------

struct FetchCase {
    const char* what;
    std::function<void(FakeWindow&, FakeMeter&, SetupEditorLink&)> arrange;
    std::size_t fetched;  // requests made, setup 1 on
    int rowsShown;        // rows 0.. that show their line
    int progress;
    std::vector<Message> messages;
};

TEST_F(EditorFlow, FetchStopsAtTheFirstSetupThatFails) {
    const std::string nonNumber = setupConversionMessage({fieldFwdScale, "12kW"});
    const FetchCase cases[] = {
        {"setup 7 does not come", [](auto&, FakeMeter& m, auto&) { m.failFetchAt = 7; }, 7, 6, 6, {retrieveError}},
        {"setup 1 does not come", [](auto&, FakeMeter& m, auto&) { m.failFetchAt = 1; }, 1, 0, 0, {retrieveError}},
        {"setup 20 does not come", [](auto&, FakeMeter& m, auto&) { m.failFetchAt = 20; }, 20, 19, 19, {retrieveError}},
        {"no link", [](auto&, auto&, SetupEditorLink& l) { l.getSetup = nullptr; }, 0, 0, 0, {retrieveError}},
        {"setup 5 holds a non-number",
         [](FakeWindow& w, auto&, auto&) { w.nonNumberRow = 4; },
         5,
         4,
         4,
         {{nonNumber, "Conversion Error"}}},
        // A reply too long to be a setup line is a fetch that failed: the row stays empty.
        {"setup 3 is too long to read",
         [](FakeWindow& w, auto&, auto&) { w.tooLongRow = 2; },
         3,
         2,
         2,
         {retrieveError}},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMeter meter2{journal, clock};
        SetupEditorLink link2 = meter2.link();
        FakeWindow window2{journal};
        SetupEditorFlow flow2(link2, window2, pauseTimer, getTimer);
        window2.flow = &flow2;
        messages.clear();
        c.arrange(window2, meter2, link2);

        flow2.fetchSetups();
        EXPECT_EQ(meter2.fetched.size(), c.fetched);
        for (int r = 0; r < setupCount; ++r) {
            const bool shown = r < c.rowsShown && r != window2.tooLongRow;
            EXPECT_EQ(window2.rows.count(r), shown ? 1u : 0u) << r;
        }
        EXPECT_EQ(window2.progress, c.progress);
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(window2.buttonsEnabled);
        EXPECT_FALSE(flow2.busy());
    }
}

TEST_F(EditorFlow, ALinkThatThrowsLeavesTheButtonsOn) {
    // The window's handler shows the exception; the flow must not leave the editor busy.
    openAndFetch();
    link.getSetup = [](int n, std::string& line) {
        if (n == 3) throw std::runtime_error("Port COM1 is not open");
        line = FakeMeter::lineOf(n);
        return true;
    };
    EXPECT_THROW(flow->fetchSetups(), std::runtime_error);
    EXPECT_TRUE(window.buttonsEnabled);
    EXPECT_FALSE(flow->busy());
    EXPECT_EQ(window.progress, 2);

    link.storeSetup = [](int, const std::string&) -> bool { throw std::runtime_error("gone"); };
    EXPECT_THROW(flow->btnSendClick(), std::runtime_error);
    EXPECT_TRUE(window.buttonsEnabled);
    EXPECT_FALSE(flow->busy());
    EXPECT_TRUE(messages.empty());
}

// ---- send ---------------------------------------------------------------------------------

TEST_F(EditorFlow, SendStoresTwentyNumberedLinesWithTheButtonsOff) {
    openAndFetch();
    std::vector<bool> busyDuring;
    meter.duringTransfer = [&](int) { busyDuring.push_back(flow->busy() && !window.buttonsEnabled); };
    const std::size_t mark = journal.size();
    flow->btnSendClick();
    ASSERT_EQ(meter.stored.size(), 20u);
    for (int r = 0; r < setupCount; ++r)
        EXPECT_EQ(meter.stored[static_cast<std::size_t>(r)], std::to_string(r + 1) + "," + window.buildSetupLine(r));
    EXPECT_EQ(busyDuring, std::vector<bool>(20, true));
    // An edit in progress ends before the first line is built.
    const std::vector<std::string> steps = since(mark);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 3),
              (std::vector<std::string>{"first cell", "buttons off", "progress reset"}));
    EXPECT_EQ(steps.back(), "buttons on");
    EXPECT_EQ(window.progress, 20);
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditorFlow, SendStopsAtTheFirstSetupThatFails) {
    struct Case {
        const char* what;
        int failStoreAt;
        bool noLink;
        std::size_t stored;
    };
    const Case cases[] = {
        {"setup 12 fails", 12, false, 11},
        {"setup 1 fails", 1, false, 0},
        {"setup 20 fails", 20, false, 19},
        {"no link", 0, true, 0},
    };
    openAndFetch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link = meter.link();
        if (c.noLink) link.storeSetup = nullptr;
        meter.stored.clear();
        meter.failStoreAt = c.failStoreAt;
        messages.clear();
        flow->btnSendClick();
        EXPECT_EQ(meter.stored.size(), c.stored);
        EXPECT_EQ(window.progress, static_cast<int>(c.stored));
        EXPECT_EQ(messages, std::vector<Message>{sendError});
        EXPECT_TRUE(window.buttonsEnabled);
        EXPECT_FALSE(flow->busy());
    }
}

// After a fetch that stopped early, the rows never fetched hold nothing to store: sending
// them would overwrite the meter's setups with empty fields. They are skipped and named.
TEST_F(EditorFlow, SendSkipsRowsThatHoldNoSetup) {
    struct Case {
        const char* what;
        int failFetchAt;          // 0: the fetch got all 20
        std::set<int> edited;     // rows filled after the fetch
        int failStoreAt;          // 0: every store succeeds
        std::vector<int> stored;  // setup numbers stored, in order
        std::vector<Message> messages;
    };
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int n = from; n <= to; ++n) v.push_back(n);
        return v;
    };
    auto unsent = [](std::vector<int> numbers) { return Message{unsentSetupsMessage(numbers), unsentSetupsCaption}; };
    std::vector<int> oneToSixAndTen = range(1, 6);
    oneToSixAndTen.push_back(10);
    std::vector<int> allButTen = range(7, 9);
    for (int n = 11; n <= 20; ++n) allButTen.push_back(n);
    const Case cases[] = {
        {"every row holds a setup", 0, {}, 0, range(1, 20), {}},
        {"the fetch failed at setup 7", 7, {}, 0, range(1, 6), {unsent(range(7, 20))}},
        {"row 9 was edited after that", 7, {9}, 0, oneToSixAndTen, {unsent(allButTen)}},
        {"rows 6 to 19 were read from a file",
         7,
         {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         0,
         range(1, 20),
         {}},
        {"nothing was fetched", 1, {}, 0, {}, {unsent(range(1, 20))}},
        // A failed store is the one message; the setups after it are unsent anyway.
        {"a store fails before the empty rows", 7, {}, 3, range(1, 2), {sendError}},
        // Rows skipped before the failure are not told after the error: the send stops there.
        {"a store fails after empty rows",
         7,
         {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         12,
         [&] {
             std::vector<int> v = range(1, 6);
             v.push_back(10);
             v.push_back(11);
             return v;
         }(),
         {sendError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMeter meter2{journal, clock};
        meter2.failFetchAt = c.failFetchAt;
        meter2.failStoreAt = c.failStoreAt;
        SetupEditorLink link2 = meter2.link();
        FakeWindow window2{journal};
        SetupEditorFlow flow2(link2, window2, pauseTimer, getTimer);
        window2.flow = &flow2;
        flow2.fetchSetups();
        window2.edited = c.edited;
        messages.clear();

        flow2.btnSendClick();
        std::vector<int> stored;
        for (const std::string& text : meter2.stored) stored.push_back(std::stoi(text.substr(0, text.find(','))));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(messages, c.messages);
        // The bar counts every row the send got past, stored or skipped.
        EXPECT_EQ(window2.progress, c.failStoreAt ? c.failStoreAt - 1 : 20);
        EXPECT_TRUE(window2.buttonsEnabled);
    }
}

TEST(UnsentSetupsMessage, NamesTheSetupsWithRanges) {
    const std::pair<std::vector<int>, const char*> cases[] = {
        {{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, "Setups 7 to 20 were not sent"},
        {{3}, "Setup 3 was not sent"},
        {{4, 5}, "Setups 4 and 5 were not sent"},
        {{1, 2, 3, 5, 9, 10, 11, 12, 20}, "Setups 1 to 3, 5, 9 to 12 and 20 were not sent"},
    };
    for (const auto& [numbers, start] : cases) {
        const std::string text = unsentSetupsMessage(numbers);
        EXPECT_TRUE(text.starts_with(start)) << text;
        EXPECT_NE(text.find("not fetched from the VRX, read from a file or edited"), std::string::npos) << text;
    }
    EXPECT_EQ(unsentSetupsMessage({3}),
              "Setup 3 was not sent, as it was not fetched from the VRX, read from a file or edited. "
              "The VRX keeps it as it was.");
}

// ---- closing ------------------------------------------------------------------------------

TEST_F(EditorFlow, CloseHandsTheLinkBackInOrder) {
    openAndFetch();
    std::size_t mark = journal.size();
    flow->btnCloseClick();
    EXPECT_FALSE(window.visible);
    std::vector<std::string> expected{"close window"};
    expected.insert(expected.end(), handBack.begin(), handBack.end());
    EXPECT_EQ(since(mark), expected);

    // A close from the window system does what Close does.
    openAndFetch();
    mark = journal.size();
    EXPECT_TRUE(window.closeFromWindowSystem());
    expected.clear();
    expected.insert(expected.end(), handBack.begin(), handBack.end());
    EXPECT_EQ(since(mark), expected);

    // A window already hidden closes with nothing to hand back.
    mark = journal.size();
    EXPECT_TRUE(window.closeFromWindowSystem());
    EXPECT_TRUE(since(mark).empty());
}

TEST_F(EditorFlow, ALinkWithoutHandBackClosesAllTheSame) {
    openAndFetch();
    link.giveBack = nullptr;
    const std::size_t mark = journal.size();
    flow->btnCloseClick();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(since(mark), (std::vector<std::string>{"close window"}));
}

// ---- busy ---------------------------------------------------------------------------------

TEST_F(EditorFlow, ClicksAndClosesAreRefusedWhileBusy) {
    // What each refused action would have left in the journal.
    auto tryEverything = [this] {
        const std::size_t mark = journal.size();
        flow->btnSendClick();
        flow->btnCloseClick();
        EXPECT_FALSE(window.closeFromWindowSystem());
        EXPECT_EQ(since(mark), std::vector<std::string>{});
        EXPECT_TRUE(window.visible);
        EXPECT_TRUE(flow->busy());
    };

    show();
    clock.runTo(1000);
    {
        SCOPED_TRACE("during the opening pause");
        tryEverything();
    }
    clock.runTo(1700);
    {
        SCOPED_TRACE("while getTimer runs");
        tryEverything();
    }
    int tried = 0;
    meter.duringTransfer = [&](int n) {
        if (n != 5) return;
        ++tried;
        tryEverything();
    };
    {
        SCOPED_TRACE("during the fetch");
        clock.runTo(2000);
        ASSERT_EQ(meter.fetched.size(), 20u);
    }
    {
        SCOPED_TRACE("during a send");
        flow->btnSendClick();
        EXPECT_EQ(meter.stored.size(), 20u);
    }
    EXPECT_EQ(tried, 2);
    EXPECT_FALSE(flow->busy());
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditorFlow, DestroyedDuringATransfersNestedWait) {
    for (const bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "send" : "fetch");
        flow = std::make_unique<SetupEditorFlow>(link, window, pauseTimer, getTimer);
        window.flow = flow.get();
        meter.duringTransfer = nullptr;
        meter.fetched.clear();
        if (sending)
            openAndFetch();
        else
            show();
        std::size_t mark = 0;
        meter.duringTransfer = [&](int n) {
            if (n != 5) return;
            flow.reset();  // the window is deleted by an event handled during the wait
            mark = journal.size();
        };
        if (sending)
            flow->btnSendClick();
        else
            clock.runTo(clock.now() + 2000);
        // Nothing after the wait: no row shown, no progress, no buttons on a deleted window.
        EXPECT_GT(mark, 0u);
        EXPECT_EQ(since(mark), std::vector<std::string>{}) << "the flow went on after it was destroyed";
        EXPECT_TRUE(messages.empty());
    }
}

}  // namespace
}  // namespace vrx
