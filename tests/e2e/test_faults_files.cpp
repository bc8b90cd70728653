// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// What a disk and a file can do to the program, end to end: the data log on a full disk, on
// a filling disk and in a folder that disappears, and setup files that are empty, cut short,
// binary, overlong or marked with a byte-order mark, and a save that fails part-way.

#include "FaultSupport.h"
#include "SimHarness.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

#include "../logging/LogTestFiles.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"
#include "logging/LogControl.h"
#include "setups/Setup.h"
#include "setups/SetupFile.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupLine.h"

namespace vrx {
namespace {

using e2e::countText;
using e2e::keepRunning;
using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

// A file size limit makes a real file fill up part-way through a write, as a full disk does.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of ending the process
    }
    ~FileSizeLimit() {
        lift();
        std::signal(SIGXFSZ, previous_);
    }
    void limit(rlim_t bytes) {
        rlimit l = saved_;
        l.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    }
    void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// --- the data log ---------------------------------------------------------------------------

class LogOnABadDisk : public ::testing::Test {
protected:
    void SetUp() override {
        sim.setReadings(25, 1);
        createForms();
        frmMain->regional = RegionalSettings{};
        frmMain->chooseLogFrequency = [](int, int) { return std::optional<LogFrequencyChoice>({7, 0}); };
        frmMain->Frequency1->trigger();
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->meter.commState == commData; }));
        recorder.clear();
    }
    void TearDown() override { destroyForms(); }

    void startLogging(const std::string& path) {
        frmMain->chooseLogFile = [path] { return std::optional<std::string>(path); };
        frmMain->LogFile1->trigger();
        frmMain->Active1->trigger();
        ASSERT_TRUE(frmMain->logControl.logActive) << path;
    }
    std::size_t records(const std::string& path) { return e2e::crlfLines(test::readWhole(path)).size(); }

    // Logging has ended with its message, once, and says so on the window.
    void expectLoggingEndedWithItsMessage() {
        ASSERT_TRUE(waitUntil([&] { return !recorder.messages().empty(); }, 5000));
        keepRunning(1500);  // three more record times: no further write, no second message
        EXPECT_EQ(countText(recorder, logFailedText), 1);
        EXPECT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].caption, logErrorCaption);
        EXPECT_FALSE(frmMain->logControl.logActive);
        EXPECT_FALSE(frmMain->Active1->isChecked());
        EXPECT_FALSE(frmMain->Logging->isVisible());
        EXPECT_FALSE(frmMain->logControl.logFileOpen());
    }

    SimHarness sim;
    MessageRecorder recorder;
    test::ScratchFolder dir;
};

TEST_F(LogOnABadDisk, FullDevice) {
    startLogging("/dev/full");
    expectLoggingEndedWithItsMessage();
}

TEST_F(LogOnABadDisk, DiskFillingUpInTheMiddleOfARecord) {
    const std::string path = dir.file("vrx.log");
    startLogging(path);
    ASSERT_TRUE(waitUntil([&] { return records(path) >= 3; }, 10000));
    FileSizeLimit disk;
    const std::string before = test::readWhole(path);
    // Room for part of the next record only (a record here is some 80 bytes).
    disk.limit(before.size() + 30);
    expectLoggingEndedWithItsMessage();
    const std::string after = test::readWhole(path);
    std::string tail;
    const auto lines = e2e::crlfLines(after, &tail);
    EXPECT_EQ(tail, "") << "the file ends in a torn line";
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before) << "records written before were changed";
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(e2e::fieldCount(lines[i]), 10u) << lines[i];

    // Room again: switched on by the user, logging appends whole records after the old ones.
    disk.lift();
    recorder.clear();
    frmMain->Active1->trigger();
    ASSERT_TRUE(waitUntil([&] { return records(path) >= lines.size() + 2; }, 10000));
    frmMain->Active1->trigger();
    const auto again = e2e::crlfLines(test::readWhole(path), &tail);
    EXPECT_EQ(tail, "");
    for (std::size_t i = 1; i < again.size(); ++i) EXPECT_EQ(e2e::fieldCount(again[i]), 10u) << again[i];
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(LogOnABadDisk, FolderThatVanishesMidRun) {
    const std::filesystem::path folder = dir.path() / "stick";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "vrx.log").string();
    startLogging(path);
    ASSERT_TRUE(waitUntil([&] { return records(path) >= 3; }, 10000));
    std::filesystem::remove_all(folder);
    expectLoggingEndedWithItsMessage();
    // Put back, the folder takes a new log: header first.
    std::filesystem::create_directory(folder);
    recorder.clear();
    frmMain->Active1->trigger();
    ASSERT_TRUE(waitUntil([&] { return records(path) >= 2; }, 10000));
    EXPECT_EQ(e2e::crlfLines(test::readWhole(path)).front() + "\r\n", test::headerLine);
}

// --- setup files ----------------------------------------------------------------------------

// The editor opened on the simulated meter, its 20 setups fetched.
class SetupFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
        createForms();
        frmMain->COM11->trigger();
        ASSERT_TRUE(waitUntil([] { return frmMain->btnSetup->isEnabled(); }, 10000));
        QTest::mouseClick(frmMain->btnSetup, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return !frmSetup->transferring(); }, 20000));
        recorder.clear();
        for (int r = 0; r < setupCount; ++r) fetched[static_cast<std::size_t>(r)] = frmSetup->model->readSetupRow(r);
    }
    void TearDown() override { destroyForms(); }

    void readFile(const std::string& path) {
        frmSetup->dlgFileOpen = [path](QWidget*) { return QString::fromStdString(path); };
        QTest::mouseClick(frmSetup->btnReadFile, Qt::LeftButton);
    }
    void saveFile(const std::string& path) {
        frmSetup->dlgFileSave = [path](QWidget*) { return QString::fromStdString(path); };
        QTest::mouseClick(frmSetup->btnSaveFile, Qt::LeftButton);
    }
    bool editorButtonsEnabled() {
        return frmSetup->btnSend->isEnabled() && frmSetup->btnSaveFile->isEnabled() &&
               frmSetup->btnReadFile->isEnabled() && frmSetup->btnClose->isEnabled();
    }
    std::string fileLine(int n) { return encodeSetupLine(fetched[static_cast<std::size_t>(n - 1)]); }
    std::string goodFile(int lines) {
        std::string text;
        for (int n = 1; n <= lines; ++n) text += fileLine(n) + "\r\n";
        return text;
    }

    SimHarness sim;
    MessageRecorder recorder;
    test::ScratchFolder dir;
    std::array<TSetupRecord, setupCount> fetched;
};

struct BadSetupFile {
    const char* name;
    std::string bytes;    // filled in by the test for the cases built from the fetched setups
    int rowsRead;         // rows that show the file's setups afterwards
    const char* message;  // the message shown (exact text), or nullptr for "a conversion error"
};

TEST_F(SetupFileFaults, BadFilesGiveTheirMessageAndLeaveTheRestOfTheGrid) {
    std::mt19937 rng(4689);
    std::string binary(4096, '\0');
    for (char& c : binary) c = static_cast<char>(rng() % 256);
    const std::string half = fileLine(11).substr(0, 20);
    const std::string overlong = std::string(300, 'x');
    const BadSetupFile cases[] = {
        {"empty", "", 0, setupReadLineErrorText},
        {"cut short after ten lines", goodFile(10), 10, setupReadLineErrorText},
        {"cut short inside a line", goodFile(10) + half, 10, nullptr},
        {"binary", binary, 0, nullptr},
        {"NUL bytes only", std::string(2000, '\0'), 0, setupReadLineErrorText},
        {"overlong first line", overlong + "\r\n" + goodFile(20), 0, setupReadLineErrorText},
        {"a megabyte in one line", goodFile(3) + std::string(1 << 20, '7'), 3, setupReadLineErrorText},
    };
    const std::string path = dir.file("setups.txt");
    for (const BadSetupFile& c : cases) {
        // A grid that differs from every file: the fetched setups with another name.
        for (int r = 0; r < setupCount; ++r) {
            TSetupRecord rec = fetched[static_cast<std::size_t>(r)];
            rec.name = "before";
            frmSetup->model->showSetupRow(r, rec);
        }
        test::writeWhole(path, c.bytes);
        recorder.clear();
        const long rss = e2e::residentKb();
        readFile(path);
        if (e2e::residentMemoryMeaningful) {
            EXPECT_LT(e2e::residentKb() - rss, 16 * 1024) << c.name << ": KiB grown";
        }
        ASSERT_EQ(recorder.messages().size(), 1u) << c.name;
        const auto& shown = recorder.messages()[0];
        if (c.message) {
            EXPECT_EQ(shown.text, c.message) << c.name;
            EXPECT_EQ(shown.caption, setupReadErrorCaption) << c.name;
        } else {
            // Noise fails on a field that is no number or a text holding a control character.
            EXPECT_TRUE(shown.text.find("is not a valid number") != std::string::npos ||
                        shown.text.find("holds a control character") != std::string::npos)
                << c.name << ": " << shown.text;
            EXPECT_EQ(shown.caption, setupConversionCaption) << c.name;
        }
        EXPECT_LE(shown.text.size(), 400u) << c.name;
        for (int r = 0; r < setupCount; ++r) {
            const TSetupRecord row = frmSetup->model->readSetupRow(r);
            if (r < c.rowsRead)
                EXPECT_EQ(row, fetched[static_cast<std::size_t>(r)]) << c.name << " row " << r;
            else
                EXPECT_EQ(row.name, "before") << c.name << " row " << r;
        }
        EXPECT_TRUE(editorButtonsEnabled()) << c.name;
    }
}

// A file saved by an editor that puts a UTF-8 byte-order mark in front: the mark is no part
// of setup 1's name.
TEST_F(SetupFileFaults, AByteOrderMarkIsNoPartOfTheFirstSetup) {
    const std::string path = dir.file("bom.txt");
    test::writeWhole(path, "\xEF\xBB\xBF" + goodFile(20));
    for (int r = 0; r < setupCount; ++r) frmSetup->model->showSetupRow(r, TSetupRecord{});
    readFile(path);
    EXPECT_TRUE(recorder.messages().empty());
    for (int r = 0; r < setupCount; ++r)
        EXPECT_EQ(frmSetup->model->readSetupRow(r), fetched[static_cast<std::size_t>(r)]) << r;
}

// A save that fails part-way leaves the user's previous file as it was, and says so.
TEST_F(SetupFileFaults, SaveFailingPartWayKeepsThePreviousFile) {
    const std::string path = dir.file("bench.txt");
    const std::string previous = "previous contents, kept\r\n";
    test::writeWhole(path, previous);
    {
        FileSizeLimit disk;
        disk.limit(300);  // room for a few lines of the new file only
        saveFile(path);
    }
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, setupSaveWriteErrorText);
    EXPECT_EQ(recorder.messages()[0].caption, setupSaveErrorCaption);
    EXPECT_EQ(test::readWhole(path), previous);
    EXPECT_TRUE(editorButtonsEnabled());
    // No half-written temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);

    // A full device as the target: written in place, and the failure told the same way.
    recorder.clear();
    saveFile("/dev/full");
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].text, setupSaveWriteErrorText);

    // With room again the save replaces the file whole.
    recorder.clear();
    saveFile(path);
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(test::readWhole(path), goodFile(20));
}

}  // namespace
}  // namespace vrx
