// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The log's writer thread: records in order, each synced to the medium after its write, a
// slow medium that holds up the writer and never the caller, the first failure reported once,
// and everything queued written before the end.
#include "base/LogWriter.h"

#include "logging/LogTestFiles.h"
#include "support/FileSyncSeam.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using vrx::LogWriter;
using vrx::test::FileSyncSeam;
using vrx::test::headerLine;
using vrx::test::readWhole;

struct Report {
    std::uint64_t session;
    LogWriter::Failure failure;
    std::string errorText;
};

class LogWriterTest : public testing::Test {
protected:
    LogWriterTest() {
        writer.setFailureHandler([this](std::uint64_t s, LogWriter::Failure f, const std::string& why) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back({s, f, why});
        });
    }
    std::vector<Report> reported() {
        std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }

    vrx::test::ScratchFolder dir;
    const std::string path = dir.file("vrx.log");
    FileSyncSeam seam;  // before the writer: it outlives the writer's last sync
    std::mutex mutex;
    std::vector<Report> reports;
    LogWriter writer;
};

TEST_F(LogWriterTest, EveryRecordIsSyncedAfterItsWriteWhenTheMediumKeepsUp) {
    ASSERT_TRUE(writer.open(path));
    writer.drain();
    std::string expected = headerLine;
    std::vector<std::int64_t> sizes{static_cast<std::int64_t>(expected.size())};
    for (const char* record : {"a,b", "c,d", "e,f"}) {
        ASSERT_TRUE(writer.write(record));
        writer.drain();
        expected += std::string(record) + "\r\n";
        sizes.push_back(static_cast<std::int64_t>(expected.size()));
    }
    // One sync per line, each seeing the line it covers already written.
    EXPECT_EQ(seam.sizes(), sizes);
    EXPECT_EQ(readWhole(path), expected);
    writer.close();
    writer.drain();
    EXPECT_TRUE(reported().empty());
}

TEST_F(LogWriterTest, SlowMediumHoldsUpTheWriterOnlyAndOneSyncCoversTheBacklog) {
    ASSERT_TRUE(writer.open(path));
    writer.drain();
    seam.hold();
    ASSERT_TRUE(writer.write("1"));
    ASSERT_TRUE(seam.waitUntilHolding());
    // The caller goes on while the writer waits for the medium.
    for (int i = 2; i <= 50; ++i) ASSERT_TRUE(writer.write(std::to_string(i)));
    EXPECT_EQ(seam.count(), 2);
    seam.release();
    writer.drain();
    std::string expected = headerLine;
    for (int i = 1; i <= 50; ++i) expected += std::to_string(i) + "\r\n";
    EXPECT_EQ(readWhole(path), expected);
    // Header, record 1, then the other 49 under one sync that came after all of them.
    ASSERT_EQ(seam.count(), 3);
    EXPECT_EQ(seam.sizes().back(), static_cast<std::int64_t>(expected.size()));
}

TEST_F(LogWriterTest, FullQueueRefusesTheRecord) {
    LogWriter small(3);
    ASSERT_TRUE(small.open(path));
    small.drain();
    seam.hold();
    ASSERT_TRUE(small.write("held"));
    ASSERT_TRUE(seam.waitUntilHolding());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(small.write("queued"));
    EXPECT_FALSE(small.write("one too many"));
    seam.release();
    small.drain();
    EXPECT_EQ(readWhole(path), headerLine + "held\r\nqueued\r\nqueued\r\nqueued\r\n");
}

TEST_F(LogWriterTest, FailedSyncIsReportedOnceAndEndsTheSession) {
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("1"));
    writer.drain();
    seam.failFrom(3);
    ASSERT_TRUE(writer.write("2"));
    writer.drain();
    ASSERT_TRUE(writer.write("3"));  // the caller has not heard yet: accepted, then dropped
    writer.drain();
    const auto r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].session, writer.session());
    EXPECT_EQ(r[0].failure, LogWriter::Failure::record);
    EXPECT_EQ(r[0].errorText, "Input/output error");
    EXPECT_EQ(seam.count(), 3);
    EXPECT_EQ(readWhole(path).find("3\r\n"), std::string::npos);
}

TEST_F(LogWriterTest, HeaderThatCannotBeSyncedRemovesTheFileAndSaysSo) {
    seam.failFrom(1, ENOSPC);
    ASSERT_TRUE(writer.open(path));
    writer.drain();
    const auto r = reported();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].failure, LogWriter::Failure::header);
    EXPECT_EQ(r[0].errorText, "No space left on device");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogWriterTest, OpenFailureIsToldAtOnceOnTheCallersSide) {
    EXPECT_FALSE(writer.open(dir.file("gone/vrx.log")));
    EXPECT_EQ(writer.errorText(), "No such file or directory");
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.write("x"));
}

TEST_F(LogWriterTest, ReopeningEndsThePreviousSessionAfterItsLastRecord) {
    const std::string second = dir.file("second.log");
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.write("first"));
    ASSERT_TRUE(writer.open(second));
    ASSERT_TRUE(writer.write("second"));
    writer.drain();
    EXPECT_EQ(readWhole(path), headerLine + "first\r\n");
    EXPECT_EQ(readWhole(second), headerLine + "second\r\n");
}

TEST_F(LogWriterTest, EverythingQueuedIsWrittenBeforeTheWriterEnds) {
    {
        LogWriter ending;
        ASSERT_TRUE(ending.open(path));
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(ending.write(std::to_string(i)));
    }
    std::string expected = headerLine;
    for (int i = 0; i < 200; ++i) expected += std::to_string(i) + "\r\n";
    EXPECT_EQ(readWhole(path), expected);
}

// Without a failure handler, the failure waits for the owner: the wake says so on the
// writer's thread, and deliverFailures hands it over on the caller's, once, in order.
TEST_F(LogWriterTest, AFailureKeptForTheOwnerIsHandedOverOnTheCallersThreadOnce) {
    LogWriter owned;
    std::mutex wakeMutex;
    std::vector<std::thread::id> wokenOn;
    owned.setFailureWake([&] {
        std::lock_guard<std::mutex> lock(wakeMutex);
        wokenOn.push_back(std::this_thread::get_id());
    });
    const std::string second = dir.file("second.log");
    ASSERT_TRUE(owned.open(path));
    owned.drain();
    seam.failFrom(seam.count() + 1, ENOSPC);
    ASSERT_TRUE(owned.write("1"));
    owned.drain();
    ASSERT_TRUE(owned.open(second));  // a new file fails its header too
    owned.drain();
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        ASSERT_EQ(wokenOn.size(), 2u);
        for (const std::thread::id& id : wokenOn) EXPECT_NE(id, std::this_thread::get_id());
    }
    std::vector<Report> delivered;
    std::vector<std::thread::id> deliveredOn;
    const auto take = [&](std::uint64_t s, LogWriter::Failure f, const std::string& why) {
        delivered.push_back({s, f, why});
        deliveredOn.push_back(std::this_thread::get_id());
    };
    owned.deliverFailures(take);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].session, 1u);
    EXPECT_EQ(delivered[0].failure, LogWriter::Failure::record);
    EXPECT_EQ(delivered[1].session, 2u);
    EXPECT_EQ(delivered[1].failure, LogWriter::Failure::header);
    EXPECT_EQ(delivered[1].errorText, "No space left on device");
    for (const std::thread::id& id : deliveredOn) EXPECT_EQ(id, std::this_thread::get_id());
    owned.deliverFailures(take);
    EXPECT_EQ(delivered.size(), 2u);
    // With a handler, nothing is kept and nobody is woken.
    writer.setFailureWake([] { ADD_FAILURE() << "woken with a handler set"; });
    ASSERT_TRUE(writer.open(dir.file("third.log")));  // its header fails as well
    writer.drain();
    EXPECT_EQ(reported().size(), 1u);
    writer.deliverFailures([](std::uint64_t, LogWriter::Failure, const std::string&) { ADD_FAILURE() << "kept"; });
}

}  // namespace

namespace {

// A sync that a signal interrupts twice before it gets through, then one that fails.
int interruptedCalls = 0;
int interruptedTwice(int) {
    if (++interruptedCalls <= 2) {
        errno = EINTR;
        return -1;
    }
    return 0;
}
int noSpace(int) {
    ++interruptedCalls;
    errno = ENOSPC;
    return -1;
}

}  // namespace

TEST(FileSync, AnInterruptedSyncIsMadeAgainAndAFailureIsNotRetried) {
    interruptedCalls = 0;
    EXPECT_EQ(vrx::syncRetryingInterrupts(0, interruptedTwice), 0);
    EXPECT_EQ(interruptedCalls, 3);
    interruptedCalls = 0;
    EXPECT_EQ(vrx::syncRetryingInterrupts(0, noSpace), ENOSPC);
    EXPECT_EQ(interruptedCalls, 1);
}
