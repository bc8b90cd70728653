// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SetupTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/MeterState.h"
#include "link/LinkProtocol.h"
#include "support/FakeLink.h"

namespace {

using vrx::SetupTransfer;
using vrx::testing::FakePort;
using vrx::testing::FakeTimer;

// These tests drive a setup transfer with no real port or clock. The fake port records what is
// written and the fake timer records how it was armed; a reply is handed in through
// pktSetupStringPacket and a time-out through setupTimerTimer. A transfer starts with a begin
// call, stops waiting on a reply, an abort or the time-out, and is closed by a finish call that
// tells whether an answer came. The fixture also counts how often the settled handler runs.
struct Transfer : ::testing::Test {
    FakePort port;
    FakeTimer timer;
    SetupTransfer transfer{port, timer};
    int settled = 0;

    Transfer() {
        transfer.setSettledHandler([this] { ++settled; });
    }
};

TEST_F(Transfer, FetchWritesItsCommandAfterFlushingAndArmsFiveSeconds) {
    port.written = "earlier";
    // Empties the record, so the length noted at the flush is zero only if the flush comes before
    // the new command.
    port.take();
    transfer.beginGet(3);
    EXPECT_EQ(port.written, "SGET,3\r");
    EXPECT_EQ(port.inFlushes, 1);
    EXPECT_EQ(port.writtenWhenFlushed, 0u);  // flushed before writing
    EXPECT_TRUE(timer.active);
    EXPECT_EQ(timer.ms, 5000);
    EXPECT_TRUE(transfer.waiting());

    port.take();
    std::string line;
    // Closes the first fetch, which got no answer, so that the second begins from a finished
    // transfer.
    transfer.finishGet(line);
    transfer.beginGet(20);
    EXPECT_EQ(port.take(), "SGET,20\r");
}

// The setup number is not an argument of its own: it is the first field of the line, which goes
// out unchanged between "SSTO," and the carriage return.
TEST_F(Transfer, StoreWritesTheNumberedLine) {
    transfer.beginStore("12,\"Cable A\",N,0.5,0,0,0,\"\",\"\",\"\",100,\"\",\"\"");
    EXPECT_EQ(port.take(), "SSTO,12,\"Cable A\",N,0.5,0,0,0,\"\",\"\",\"\",100,\"\",\"\"\r");
    EXPECT_EQ(port.writtenWhenFlushed, 0u);
    EXPECT_TRUE(transfer.waiting());
}

struct ReplyCase {
    const char* name;
    std::string text;
    bool stored;
    bool received;
    std::string fetched;
};

class SetupReplies : public Transfer, public ::testing::WithParamInterface<ReplyCase> {};

// No transfer has been begun here, so the flags show how the text alone is read. A reply that sets
// either flag runs the settled handler once, an ignored one not at all.
TEST_P(SetupReplies, HeadDecides) {
    transfer.pktSetupStringPacket(GetParam().text);
    EXPECT_EQ(transfer.setupStored(), GetParam().stored);
    EXPECT_EQ(transfer.setupReceived(), GetParam().received);
    EXPECT_EQ(transfer.fetchedLine(), GetParam().fetched);
    EXPECT_EQ(settled, GetParam().stored || GetParam().received ? 1 : 0);
}

// Without a comma the whole text is trimmed before it is compared, so " OK \t" counts. With one,
// the part before it is compared as it stands: " OK,x" has the head " OK" and is ignored. A fetch
// keeps everything after the first comma, blanks and doubled quotes included.
const ReplyCase replyCases[] = {
    {"Ok", "OK", true, false, ""},
    {"OkSmall", "ok", true, false, ""},
    {"OkWithBlanksTrimmed", " OK \t", true, false, ""},
    {"OkWithCommaAndText", "OK,stored 12", true, false, ""},
    {"OkHeadBeforeCommaIsNotTrimmed", " OK,x", false, false, ""},
    {"Fetch", "GET,3,\"a, \"\"b\"\"\",N,0,0,0,0,\"\",\"\",\"\",100,\"\",\"\"", false, true,
     "3,\"a, \"\"b\"\"\",N,0,0,0,0,\"\",\"\",\"\",100,\"\",\"\""},
    {"FetchSmallKeepsBlanksAndEightBitBytes", "get,20, x \xb5 ", false, true, "20, x \xb5 "},
    {"BlankBeforeGetIsRefused", " GET,3,x", false, false, ""},
    {"GetWithoutCommaTakesTheWholeText", " GET ", false, true, " GET "},
    {"OtherHeadsAreIgnored", "GETX,1", false, false, ""},
    {"Okay", "OKAY", false, false, ""},
    {"Empty", "", false, false, ""},
};

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Transfer, SetupReplies, ::testing::ValuesIn(replyCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(Transfer, FetchReplyForAnotherSetupNumberDoesNotEndTheWait) {
    transfer.beginGet(3);
    transfer.pktSetupStringPacket("OK");  // an acknowledgement does not answer a fetch
    EXPECT_TRUE(transfer.waiting());
    transfer.pktSetupStringPacket("GET,7,rest");  // setup 7's line, late or confused
    // Blanks round the number do not make it unreadable: it counts as 2, which is not 3, so the
    // wait goes on.
    transfer.pktSetupStringPacket("GET, 2 ,rest");
    EXPECT_TRUE(transfer.waiting());
    EXPECT_EQ(settled, 1);  // the acknowledgement only
    transfer.pktSetupStringPacket("GET,3,rest");
    EXPECT_FALSE(transfer.waiting());
    std::string line = "unchanged";
    EXPECT_TRUE(transfer.finishGet(line));
    EXPECT_EQ(line, "3,rest");
    EXPECT_FALSE(timer.active);
}

// Only a readable number that differs from the one asked for is turned away. A field that is
// empty, missing or no number ends the wait, and finishGet hands over the reply.
TEST_F(Transfer, FetchReplyWhoseNumberIsNoNumberIsStillTheAnswer) {
    for (const char* reply : {"GET,x,rest", "GET,,rest", "GET", "GET,03,rest"}) {
        transfer.beginGet(3);
        transfer.pktSetupStringPacket(reply);
        EXPECT_FALSE(transfer.waiting()) << reply;
        std::string line;
        EXPECT_TRUE(transfer.finishGet(line)) << reply;
    }
}

TEST_F(Transfer, AbortAndTimeOutEndTheWaitWithFalseAndLeaveTheLine) {
    transfer.beginGet(1);
    transfer.abortTransfer();
    EXPECT_FALSE(transfer.waiting());
    std::string line = "unchanged";
    EXPECT_FALSE(transfer.finishGet(line));
    EXPECT_EQ(line, "unchanged");

    transfer.beginStore("1,x");
    transfer.setupTimerTimer();
    EXPECT_FALSE(transfer.waiting());
    EXPECT_FALSE(transfer.finishStore());
    EXPECT_FALSE(timer.active);
}

// Until the finish call, a reply outweighs the time-out in either order: the fetch times out first
// and is answered after, the store the other way round.
TEST_F(Transfer, ReplyWinsATieWithTheTimeOut) {
    transfer.beginGet(2);
    transfer.setupTimerTimer();
    transfer.pktSetupStringPacket("GET,2,x");
    std::string line;
    EXPECT_TRUE(transfer.finishGet(line));
    EXPECT_EQ(line, "2,x");

    transfer.beginStore("2,x");
    transfer.pktSetupStringPacket("OK");
    transfer.setupTimerTimer();
    EXPECT_TRUE(transfer.finishStore());
}

// The success flag is cleared before the command goes out, so an answer that arrives while
// the write is still under way is not wiped out afterwards.
TEST_F(Transfer, AnAnswerArrivingDuringTheWriteCounts) {
    // Answers from inside the port's write, before the begin call has returned.
    port.onWrite = [this](std::string_view command) {
        if (command.substr(0, 5) == "SGET,") transfer.pktSetupStringPacket("GET,4,quick");
        if (command.substr(0, 5) == "SSTO,") transfer.pktSetupStringPacket("OK");
    };
    transfer.beginGet(4);
    EXPECT_FALSE(transfer.waiting());
    std::string line;
    EXPECT_TRUE(transfer.finishGet(line));
    EXPECT_EQ(line, "4,quick");

    transfer.beginStore("4,x");
    EXPECT_FALSE(transfer.waiting());
    EXPECT_TRUE(transfer.finishStore());
}

TEST_F(Transfer, FlagsLeftFromAnEarlierTransferDecideNothing) {
    transfer.beginGet(1);
    transfer.setupTimerTimer();  // setupAbort left true
    std::string line;
    transfer.finishGet(line);
    // Nobody waits any more, yet the reply still sets its flag and replaces the fetched line; the
    // next beginGet has to clear the flag.
    transfer.pktSetupStringPacket("GET,1,old");  // late reply: setupReceived left true

    transfer.beginGet(2);
    EXPECT_FALSE(transfer.setupAbort());
    EXPECT_FALSE(transfer.setupReceived());
    EXPECT_TRUE(transfer.waiting());
    EXPECT_EQ(transfer.fetchedLine(), "1,old");  // kept until the next fetch reply

    // Does not answer the fetch, but would end the following store at once if beginStore did not
    // clear setupStored.
    transfer.pktSetupStringPacket("OK");  // stale acknowledgement
    transfer.setupTimerTimer();
    transfer.finishGet(line);
    transfer.beginStore("3,x");
    EXPECT_FALSE(transfer.setupStored());
    EXPECT_TRUE(transfer.waiting());
}

// With the throw coming first, no timer is left running for a command that was never sent.
TEST_F(Transfer, ClosedPortThrowsBeforeArmingTheTimer) {
    port.open = false;
    EXPECT_THROW(transfer.beginGet(1), std::runtime_error);
    EXPECT_FALSE(timer.active);
    EXPECT_FALSE(transfer.waiting());
}

// Link and transfer share the port but have a timer each. The meter's "Setup" error goes to the
// link, whose handler aborts the transfer, so the store fails without waiting for the time-out.
TEST_F(Transfer, MetersSetupErrorReachesTheTransferThroughTheErrorReply) {
    vrx::MeterState state;
    FakeTimer pollTimer;
    vrx::LinkProtocol link(state, port, pollTimer);
    link.setSetupErrorHandler([this] { transfer.abortTransfer(); });
    transfer.beginStore("4,x");
    link.pktErrorPacket("Setup");
    EXPECT_FALSE(transfer.waiting());
    EXPECT_FALSE(transfer.finishStore());
}

}  // namespace
