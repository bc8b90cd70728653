// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/LogFile.h"

#include "logging/LogTestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vrx::LogFile;
using vrx::test::headerLine;
using vrx::test::readWhole;
using vrx::test::writeWhole;

class LogFileTest : public testing::Test {
protected:
    vrx::test::ScratchFolder dir;
};

TEST_F(LogFileTest, NewFileGetsTheHeaderAndEveryRecordIsOnDiskAtOnce) {
    const std::string path = dir.file("vrx.log");
    LogFile log;
    ASSERT_TRUE(log.openLogFile(path));
    // Read by another stream while the log is still open: nothing waits in a buffer.
    EXPECT_EQ(readWhole(path), headerLine);
    ASSERT_TRUE(log.writeLogRecord("a,b"));
    EXPECT_EQ(readWhole(path), headerLine + "a,b\r\n");
    ASSERT_TRUE(log.writeLogRecord("c,d"));
    EXPECT_EQ(readWhole(path), headerLine + "a,b\r\nc,d\r\n");
    log.closeLogFile();
    EXPECT_FALSE(log.isOpen());
}

TEST_F(LogFileTest, ExistingFileIsAppendedToWithoutHeaderEvenWhenEmpty) {
    for (const std::string& old : {std::string(), std::string("old line\r\n"), std::string("torn")}) {
        const std::string path = dir.file("existing.log");
        writeWhole(path, old);
        LogFile log;
        ASSERT_TRUE(log.openLogFile(path));
        ASSERT_TRUE(log.writeLogRecord("x"));
        log.closeLogFile();
        EXPECT_EQ(readWhole(path), old + "x\r\n") << "existing content: " << old;
    }
}

TEST_F(LogFileTest, ReopeningKeepsWhatIsThereAndAddsNoSecondHeader) {
    const std::string path = dir.file("vrx.log");
    LogFile log;
    ASSERT_TRUE(log.openLogFile(path));
    ASSERT_TRUE(log.writeLogRecord("1"));
    log.closeLogFile();
    log.closeLogFile();  // closing a closed file does nothing
    ASSERT_TRUE(log.openLogFile(path));
    ASSERT_TRUE(log.writeLogRecord("2"));
    EXPECT_EQ(readWhole(path), headerLine + "1\r\n2\r\n");
}

TEST_F(LogFileTest, AnOpenFileCannotBeOpenedAgain) {
    LogFile log;
    ASSERT_TRUE(log.openLogFile(dir.file("a.log")));
    EXPECT_FALSE(log.openLogFile(dir.file("b.log")));
    EXPECT_TRUE(log.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.log")));
}

TEST_F(LogFileTest, OpenFailuresLeaveTheFileClosedWithTheReason) {
    struct Case {
        std::string path;
        std::string reason;
    };
    std::filesystem::create_directory(dir.file("folder"));
    for (const Case& c : {Case{dir.file("missing/vrx.log"), "No such file or directory"},
                          Case{dir.file("folder"), "Is a directory"}, Case{"", "No such file or directory"}}) {
        LogFile log;
        EXPECT_FALSE(log.openLogFile(c.path)) << c.path;
        EXPECT_FALSE(log.isOpen());
        EXPECT_EQ(log.errorText(), c.reason) << c.path;
    }
}

// A log path that is a symbolic link to a file not yet there: the file it points to is
// created, with the header, as appending to a new file would; the link stays a link.
TEST_F(LogFileTest, ASymbolicLinkToAMissingFileCreatesItsTarget) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("logs"));
    struct Case {
        const char* name;
        std::string link;
        std::string target;  // as the link holds it
        std::string created;
    };
    const Case cases[] = {
        {"relative", dir.file("rel.log"), "logs/rel-target.log", dir.file("logs/rel-target.log")},
        {"absolute", dir.file("abs.log"), dir.file("logs/abs-target.log"), dir.file("logs/abs-target.log")},
        {"relative from a link in a folder", dir.file("logs/up.log"), "../up-target.log", dir.file("up-target.log")},
    };
    for (const Case& c : cases) {
        fs::create_symlink(c.target, c.link);
        LogFile log;
        ASSERT_TRUE(log.openLogFile(c.link)) << c.name << ": " << log.errorText();
        ASSERT_TRUE(log.writeLogRecord("r"));
        log.closeLogFile();
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
        EXPECT_EQ(readWhole(c.created), headerLine + "r\r\n") << c.name;
        // Opened again through the link: appended to, no second header.
        ASSERT_TRUE(log.openLogFile(c.link)) << c.name;
        ASSERT_TRUE(log.writeLogRecord("s"));
        log.closeLogFile();
        EXPECT_EQ(readWhole(c.created), headerLine + "r\r\ns\r\n") << c.name;
    }

    // A chain of two links, each to the next.
    fs::create_symlink("chain-2.log", dir.file("chain-1.log"));
    fs::create_symlink("logs/chain-end.log", dir.file("chain-2.log"));
    LogFile chained;
    ASSERT_TRUE(chained.openLogFile(dir.file("chain-1.log"))) << chained.errorText();
    chained.closeLogFile();
    EXPECT_EQ(readWhole(dir.file("logs/chain-end.log")), headerLine);

    // Links that lead nowhere usable keep their own reason.
    fs::create_symlink("missing/x.log", dir.file("into-missing.log"));
    fs::create_symlink("loop-b.log", dir.file("loop-a.log"));
    fs::create_symlink("loop-a.log", dir.file("loop-b.log"));
    for (const auto& [link, reason] : {std::pair{dir.file("into-missing.log"), "No such file or directory"},
                                       std::pair{dir.file("loop-a.log"), "Too many levels of symbolic links"}}) {
        LogFile log;
        EXPECT_FALSE(log.openLogFile(link)) << link;
        EXPECT_FALSE(log.isOpen());
        EXPECT_EQ(log.errorText(), reason) << link;
    }
}

TEST_F(LogFileTest, FullDeviceFailsTheRecord) {
    // /dev/full exists, so it opens without a header; every write then meets a full disk.
    LogFile log;
    ASSERT_TRUE(log.openLogFile("/dev/full"));
    EXPECT_FALSE(log.writeLogRecord("25.000000"));
    EXPECT_EQ(log.errorText(), "No space left on device");
    EXPECT_FALSE(log.writeLogRecord("again"));
}

// A named pipe chosen as the log must not stop the program: with no reader the open fails at
// once, and a reader that stops reading fails the record once the pipe is full. An alarm ends
// the test process instead of letting it hang should either wait.
TEST_F(LogFileTest, NamedPipeNeverBlocksTheOpenOrARecord) {
    const std::string path = dir.file("pipe.log");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    LogFile log;
    // Cancelled on every way out of the test, so it cannot strike a later one.
    struct Alarm {
        Alarm() { alarm(20); }
        ~Alarm() { alarm(0); }
    } guard;
    EXPECT_FALSE(log.openLogFile(path));
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.errorText(), "No such device or address");

    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(log.openLogFile(path));
    bool failed = false;
    for (int i = 0; i < 100000 && !failed; ++i) failed = !log.writeLogRecord("25.000000,43.979000");
    EXPECT_TRUE(failed);
    EXPECT_EQ(log.errorText(), "Resource temporarily unavailable");
    log.closeLogFile();
    ::close(reader);
}

TEST_F(LogFileTest, NamedPipeWhoseReaderLeftFailsTheRecordAndTheProgramGoesOn) {
    const std::string path = dir.file("pipe.log");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    LogFile log;
    ASSERT_TRUE(log.openLogFile(path));
    ASSERT_TRUE(log.writeLogRecord("first"));
    ::close(reader);
    // A write into a pipe without a reader raises SIGPIPE, which ends a process by default.
    EXPECT_FALSE(log.writeLogRecord("second"));
    EXPECT_EQ(log.errorText(), "Broken pipe");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST_F(LogFileTest, WritingToAClosedFileFails) {
    LogFile log;
    EXPECT_FALSE(log.writeLogRecord("x"));
}

// A file size limit makes a real file fill up part-way through a line, as a full disk does.
class FillingDisk : public LogFileTest {
protected:
    void SetUp() override {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of ending the process
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    void limitFileSize(rlim_t bytes) {
        rlimit l = saved_;
        l.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    }
    void unlimit() { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved_), 0); }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(FillingDisk, TornHeaderFailsTheOpenAndTheNextOpenWritesItWhole) {
    const std::string path = dir.file("vrx.log");
    limitFileSize(10);
    LogFile log;
    EXPECT_FALSE(log.openLogFile(path));
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.errorText(), "File too large");
    EXPECT_FALSE(std::filesystem::exists(path));
    unlimit();
    ASSERT_TRUE(log.openLogFile(path));
    ASSERT_TRUE(log.writeLogRecord("x"));
    EXPECT_EQ(readWhole(path), headerLine + "x\r\n");
}

TEST_F(FillingDisk, RecordThatDoesNotFitFailsAndIsCutBackToTheLastWholeRecord) {
    const std::string path = dir.file("vrx.log");
    LogFile log;
    ASSERT_TRUE(log.openLogFile(path));
    ASSERT_TRUE(log.writeLogRecord("first"));
    limitFileSize(headerLine.size() + 7 + 3);
    EXPECT_FALSE(log.writeLogRecord("second"));
    EXPECT_TRUE(log.isOpen());
    EXPECT_EQ(readWhole(path), headerLine + "first\r\n");
    unlimit();
    ASSERT_TRUE(log.writeLogRecord("third"));
    EXPECT_EQ(readWhole(path), headerLine + "first\r\nthird\r\n");
}

TEST_F(LogFileTest, RecordAfterTheFileVanishedFails) {
    const std::filesystem::path folder = dir.path() / "removable";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "vrx.log").string();
    LogFile log;
    ASSERT_TRUE(log.openLogFile(path));
    ASSERT_TRUE(log.writeLogRecord("first"));
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(log.writeLogRecord("second"));
    EXPECT_EQ(log.errorText(), "No such file or directory");
}

}  // namespace
