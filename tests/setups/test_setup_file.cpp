// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupFile.h"

#include "SetupTestPrint.h"
#include "support/FileSyncSeam.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>

namespace vrx {
namespace {

// Checks that twenty setup records survive a save to disk and a read back, and that a failed save
// or read reports the right status, row and message. The sample records are encoded into lines,
// and small helpers join, pad or swap those lines into the exact bytes a case needs. The fixture
// gives each test its own temporary folder, and its reader notes what readSetupFile hands to the
// callback, so the rows can be compared with the samples. Expected files are built with
// encodeSetupLine, so these tests pin the handling of lines and files rather than the encoding of
// a field. Saves under a size limit and tries on a pipe run in a child process, as they may change
// limits or hang.
std::array<TSetupRecord, setupCount> sampleSetups() {
    std::array<TSetupRecord, setupCount> setups;
    // The rows differ on purpose, so that a swapped or repeated row shows up. Some carry special
    // values: row 3 a long fraction, row 4 a negative offset, row 7 an empty comment, and rows 1,
    // 5, 9, 13 and 17 a password.
    for (int i = 0; i < setupCount; ++i) {
        TSetupRecord& r = setups[static_cast<std::size_t>(i)];
        r.name = "S" + std::to_string(i + 1);
        r.protect = i % 3 == 0;
        r.cableLoss = 0.5 + i;
        r.attenuatorLoss = i == 3 ? 12.3456789012345 : 0.25 * i;  // 15 significant digits survive
        r.connectorLoss = 0.125;
        r.couplerOffset = i == 4 ? -1.5 : 0.0;
        // The comma and the quotes inside the text would split or end the field if the line form
        // did not protect them.
        r.freqRange = "2-30, \"HF\"";
        r.sensorType = "S1";
        // A single byte above 0x7F, which is not valid UTF-8 by itself, must come back unchanged.
        r.elementTypes = "E\xB5";
        r.fwdScale = 2500;
        r.comments = i == 7 ? "" : "mast " + std::to_string(i);
        r.password = i % 4 == 1 ? "Pw" + std::to_string(i) : "";
    }
    return setups;
}

// A line of the sample file whose numbered form has `length` characters after "1,".
std::string paddedLine(std::size_t length) {
    const std::string head = R"("a",N,0,0,0,0,"","","",1,")";
    const std::string tail = R"(","")";
    // The head takes 26 characters and the tail 4, so a length of 253 leaves a comment of 223
    // letters. A length under 30 would wrap the unsigned subtraction round to a huge count.
    return head + std::string(length - head.size() - tail.size(), 'c') + tail;
}

class SetupFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string.
        std::string tmpl = ::testing::TempDir() + "setupfile-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // With an error code, remove_all reports file system errors there instead of throwing
        // them, so a failed cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Returns the path so that a test can write a file and pass it on in one expression. The check
    // is an EXPECT because an ASSERT needs a function that returns void.
    std::string write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps the line ends exactly as the case gives them.
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
        // Closing first flushes the buffer, so the check below also catches a write that fails at
        // the end.
        out.close();
        EXPECT_TRUE(out) << name;
        return path(name);
    }

    // A file that cannot be opened reads as an empty string, so a comparison with non-empty bytes
    // fails for a missing file too.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Hidden names are listed as well, so a temporary file with a leading dot would be noticed.
    // The names are sorted because readdir gives them in no fixed order.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The vector keeps order and repeats, which the map alone would lose. An empty optional in the
    // map is a row handed over without a record, but indexing the map with an absent row creates
    // the same value, so tests check the number of rows first.
    struct Rows {
        std::vector<int> rows;                           // rows handed over, in order
        std::map<int, std::optional<TSetupRecord>> got;  // what each row got
    };

    static SetupReadResult read(const std::string& file, Rows& rows) {
        return readSetupFile(file, [&rows](int row, const std::optional<TSetupRecord>& record) {
            rows.rows.push_back(row);
            rows.got[row] = record;
        });
    }

    std::string dir_;
};

// The end follows the last line too. A file whose last line lacks one is made by appending that
// line after the join.
std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
}

std::vector<std::string> sampleLines(int count) {
    const auto setups = sampleSetups();
    std::vector<std::string> lines;
    // The index wraps round, so a count of 21 repeats the first record as the last line.
    for (int i = 0; i < count; ++i) lines.push_back(encodeSetupLine(setups[static_cast<std::size_t>(i % setupCount)]));
    return lines;
}

TEST_F(SetupFileTest, SaveWritesTwentyCrLfLinesAndReadsBackTheSame) {
    const auto setups = sampleSetups();
    std::vector<int> progress;
    const auto saved = saveSetupFile(path("setups"), setups, [&](int row) { progress.push_back(row); });
    ASSERT_TRUE(saved.ok());
    // The callback runs once for each row, numbered from 0, so twenty calls end with row 19.
    EXPECT_EQ(progress.size(), 20u);
    EXPECT_EQ(progress.back(), 19);

    // Comparing the bytes pins the row order, the CR LF ends and the absence of anything extra.
    // The round trip below could not do that if writer and reader shared a mistake.
    EXPECT_EQ(contents(path("setups")), joinLines(sampleLines(20), "\r\n"));

    Rows rows;
    const auto result = read(path("setups"), rows);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.rowsApplied, 20);
    for (int i = 0; i < setupCount; ++i) {
        ASSERT_TRUE(rows.got[i].has_value()) << i;
        EXPECT_EQ(*rows.got[i], setups[static_cast<std::size_t>(i)]) << i;  // passwords included
    }
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"setups"});  // no temporary left
}

TEST_F(SetupFileTest, SaveReplacesTheWholeOldFileAndKeepsItsPermissions) {
    // The old file has 30 lines of 202 bytes, 6060 in all, which is longer than the new one. Any
    // old bytes left behind the new content would therefore show.
    const std::string file = write("old", joinLines(std::vector<std::string>(30, std::string(200, 'x')), "\r\n"));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(saveSetupFile(file, sampleSetups()).ok());
    EXPECT_EQ(contents(file), joinLines(sampleLines(20), "\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits together with set-id and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SetupFileTest, NewFileGetsTheUsualPermissions) {
    // The mask belongs to the whole process. It is put back before the first ASSERT, because an
    // ASSERT that fails returns at once and would leave the changed mask to later tests. The usual
    // mode 0666 without the bits of 027 gives the 0640 expected below.
    const mode_t old = ::umask(027);
    const auto result = saveSetupFile(path("new"), sampleSetups());
    ::umask(old);
    ASSERT_TRUE(result.ok());
    struct stat st {};
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SetupFileTest, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    const std::string target = write("target", "old\r\n");
    ASSERT_EQ(::symlink(target.c_str(), path("link").c_str()), 0);
    ASSERT_TRUE(saveSetupFile(path("link"), sampleSetups()).ok());
    struct stat lst {};
    // lstat looks at the link itself. A save that renamed its new file onto the link's own name
    // would leave a regular file here and the target unchanged.
    ASSERT_EQ(::lstat(path("link").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(contents(target), joinLines(sampleLines(20), "\r\n"));
}

TEST_F(SetupFileTest, RowsWithoutValuesAreWrittenAsCommasAndReadBack) {
    // After a fetch that stopped early: the empty rows are written as eleven commas, and a
    // row with a cell emptied keeps its empty field.
    auto setups = sampleSetups();
    // A default record has no value in any field, which is what a row never fetched holds.
    for (int i = 6; i < setupCount; ++i) setups[static_cast<std::size_t>(i)] = TSetupRecord{};
    setups[2].attenuatorLoss.reset();
    setups[2].fwdScale.reset();
    ASSERT_TRUE(saveSetupFile(path("partial"), setups).ok());
    // Twelve fields without values leave eleven commas. The CR LF on both sides proves that they
    // are a whole line and not part of a longer one.
    EXPECT_NE(contents(path("partial")).find("\r\n,,,,,,,,,,,\r\n"), std::string::npos);

    Rows rows;
    const auto result = read(path("partial"), rows);
    ASSERT_TRUE(result.ok()) << setupFileMessage(result).text;
    ASSERT_EQ(rows.rows.size(), 20u);
    EXPECT_EQ(*rows.got[2], setups[2]);
    for (int i = 6; i < setupCount; ++i) {
        const TSetupRecord& r = *rows.got[i];
        for (const auto* number : {&r.cableLoss, &r.attenuatorLoss, &r.connectorLoss, &r.couplerOffset, &r.fwdScale})
            EXPECT_FALSE(number->has_value()) << i;
        // Reading is not an exact inverse for such a row: absent texts come back as empty texts
        // and the absent protect flag as N, while the numbers stay absent. That is why these rows
        // are compared by field and line form, not with the default record.
        EXPECT_EQ(encodeSetupLine(r), R"("",N,,,,,"","","",,"","")") << i;
    }
}

TEST_F(SetupFileTest, SaveToDeviceReportsTheLineThatFailed) {
    // Each write to this device fails as if the disk were full. It does not exist on every system,
    // hence the skip.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    int written = 0;
    const auto result = saveSetupFile("/dev/full", sampleSetups(), [&](int) { ++written; });
    EXPECT_EQ(result.status, SetupSaveResult::Status::writeFailed);
    // The failure must be noticed at the first line and not when the file is closed. The progress
    // callback must not count a row whose write failed.
    EXPECT_EQ(result.failedRow, 0);
    EXPECT_EQ(written, 0);
    const auto msg = setupFileMessage(result);
    EXPECT_EQ(msg.text, "Error writing to save file");
    EXPECT_EQ(msg.caption, "Save Error");
}

// Saves in this (child) process with at most `limit` bytes per file; exits with 10 + the
// failed row, or 1 when the save did not fail.
[[noreturn]] void saveUnderSizeLimit(const std::string& file, const std::array<TSetupRecord, setupCount>& setups,
                                     std::size_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write beyond the limit returns an error instead of killing the
    // process, so the save can report it. Nothing lifts the limit again, which is why this runs in
    // a child.
    const rlimit lim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    const auto result = saveSetupFile(file, setups);
    // _Exit leaves without exit handlers or static destructors, which belong to the parent test
    // process.
    std::_Exit(result.status == SetupSaveResult::Status::writeFailed ? 10 + result.failedRow : 1);
}

// A full disk halfway through: the process may write only so many bytes per file.
TEST_F(SetupFileTest, FailedSaveLeavesThePreviousFileUntouched) {
    const std::string previous = joinLines(sampleLines(20), "\r\n");
    const std::string file = write("keep", previous);
    auto changed = sampleSetups();
    for (auto& r : changed) r.comments = std::string(40, 'n');
    std::size_t fiveLines = 0;
    // The 2 is for CR LF. A limit 10 bytes past the fifth line falls inside the sixth, so row 5
    // fails and the child exits with 10 + 5 = 15.
    for (int i = 0; i < 5; ++i) fiveLines += encodeSetupLine(changed[static_cast<std::size_t>(i)]).size() + 2;

    // Room for five lines and a bit: the sixth line (row 5) fails.
    EXPECT_EXIT(saveUnderSizeLimit(file, changed, fiveLines + 10), ::testing::ExitedWithCode(15), "");
    // The child works in the same folder, so the parent sees what the failed save left there: the
    // old bytes and no temporary file.
    EXPECT_EQ(contents(file), previous);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"keep"});
}

// The new file is on the medium before it takes the old one's name: a power cut right after
// the rename must not leave an empty or partial file under it.
TEST_F(SetupFileTest, SaveSyncsTheNewFileBeforeItReplacesTheOldOne) {
    const std::string previous = joinLines(sampleLines(20), "\r\n");
    const std::string file = write("setups", previous);
    auto changed = sampleSetups();
    changed[0].comments = "changed";
    std::size_t size = 0;
    for (const auto& r : changed) size += encodeSetupLine(r).size() + 2;
    {
        vrx::test::FileSyncSeam seam;
        std::string underTheNameAtSync;
        seam.hold();  // look at the folder while the sync is in progress
        // The save below blocks in its sync until this thread releases it, so the look must come
        // from a second thread that is started first. The release follows even when the wait
        // fails, so that the save is not left waiting.
        std::thread look([&] {
            if (seam.waitUntilHolding()) underTheNameAtSync = contents(file);
            seam.release();
        });
        const auto result = saveSetupFile(file, changed);
        // The join comes before the ASSERT, as a return with the thread still joinable would end
        // the whole program. It also makes the string the thread wrote ready to be read here.
        look.join();
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(seam.count(), 1);
        EXPECT_EQ(seam.sizes()[0], static_cast<std::int64_t>(size));  // the whole new file
        EXPECT_EQ(underTheNameAtSync, previous);                      // not yet renamed
    }
    {
        // A failed sync is a failed save: the old file stays, the new one goes.
        vrx::test::FileSyncSeam seam;
        seam.failFrom(1);
        changed[0].comments = "not saved";
        const auto result = saveSetupFile(file, changed);
        EXPECT_EQ(result.status, SetupSaveResult::Status::writeFailed);
        // By the time of the sync all lines have been written, so its failure is put down to the
        // last row.
        EXPECT_EQ(result.failedRow, 19);
    }
    EXPECT_EQ(contents(file).find("not saved"), std::string::npos);
    // A missing file would also contain no "not saved", so the listing proves that the old one is
    // still there.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"setups"});
}

TEST_F(SetupFileTest, SaveOpenFailures) {
    // One target has no parent folder, the other is itself a folder. Both must fail on opening and
    // not at some row.
    for (const std::string& target : {path("no/such/folder/file"), dir_}) {
        const auto result = saveSetupFile(target, sampleSetups());
        EXPECT_EQ(result.status, SetupSaveResult::Status::openFailed) << target;
        EXPECT_EQ(setupFileMessage(result).text, "Error opening file for save");
    }
    // Root may write in spite of the permission bits, so the check would prove nothing there.
    if (::geteuid() != 0) {
        const std::string file = write("readonly", "old");
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        // The folder itself is writable, so a rename over the file would succeed. The refusal has
        // to come from the file's own permissions.
        EXPECT_EQ(saveSetupFile(file, sampleSetups()).status, SetupSaveResult::Status::openFailed);
        EXPECT_EQ(contents(file), "old");
    }
}

// The editor resets its progress bar when told the file has opened: never for a file that
// cannot be opened, always before the first line.
TEST_F(SetupFileTest, OpenedIsToldOnlyForAFileThatOpened) {
    // The callbacks share one list, so the order of opening and rows can be checked and not just
    // their number.
    std::vector<std::string> steps;
    auto opened = [&steps] { steps.push_back("opened"); };
    auto written = [&steps](int row) { steps.push_back("row " + std::to_string(row)); };
    auto readRow = [&steps](int row, const std::optional<TSetupRecord>&) {
        steps.push_back("row " + std::to_string(row));
    };

    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    EXPECT_EQ(saveSetupFile(path("folder"), sampleSetups(), written, opened).status,
              SetupSaveResult::Status::openFailed);
    EXPECT_EQ(saveSetupFile(path("missing/file"), sampleSetups(), written, opened).status,
              SetupSaveResult::Status::openFailed);
    EXPECT_EQ(readSetupFile(path("missing"), readRow, opened).status, SetupReadResult::Status::openFailed);
    EXPECT_TRUE(steps.empty());

    ASSERT_TRUE(saveSetupFile(path("setups"), sampleSetups(), written, opened).ok());
    // One entry for the opening and twenty for the rows.
    ASSERT_EQ(steps.size(), 21u);
    EXPECT_EQ(steps[0], "opened");
    EXPECT_EQ(steps[1], "row 0");
    steps.clear();
    EXPECT_EQ(readSetupFile(write("short", joinLines(sampleLines(3), "\r\n")), readRow, opened).status,
              SetupReadResult::Status::lineFailed);
    // The missing fourth line ends the read, but the three rows before it have already been handed
    // over. A read that fails later does not take them back.
    EXPECT_EQ(steps, (std::vector<std::string>{"opened", "row 0", "row 1", "row 2"}));
}

TEST_F(SetupFileTest, ReadOpenFailures) {
    // On Linux a folder can be opened for reading and fails only when it is read, so it needs its
    // own check to count as a failed open.
    for (const std::string& target : {path("missing"), dir_}) {
        Rows rows;
        const auto result = read(target, rows);
        EXPECT_EQ(result.status, SetupReadResult::Status::openFailed) << target;
        EXPECT_TRUE(rows.rows.empty());
        const auto msg = setupFileMessage(result);
        EXPECT_EQ(msg.text, "Error opening file for read");
        EXPECT_EQ(msg.caption, "Read Error");
    }
}

// A failedRow of -1 means that the read reaches the end. Otherwise it is the row, counted from 0,
// at which reading stops.
struct ReadCase {
    const char* what;
    std::string bytes;
    SetupReadResult::Status status;
    int failedRow;
    std::vector<int> ignoredRows;  // rows handed over without a record
    int replacedRow = -1;          // a row whose line is not the sample's
};

// GoogleTest finds this by the type's namespace and prints the name of the case instead of the
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

// Each case is a test of its own and so gets a fresh folder.
class SetupFileReads : public SetupFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SetupFileReads, Table) {
    const ReadCase& c = GetParam();
    SCOPED_TRACE(c.what);
    Rows rows;
    const auto result = read(write("in", c.bytes), rows);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.failedRow, c.failedRow);
    // Rows before the failure are handed over and the failing one is not: a failure at row 4
    // leaves rows 0 to 3, which is four. This has to be an ASSERT below, since the loop uses the
    // count as an index.
    const int handed = c.failedRow < 0 ? setupCount : c.failedRow;
    ASSERT_EQ(static_cast<int>(rows.rows.size()), handed);
    // A row that was ignored for its length still counts as applied.
    EXPECT_EQ(result.rowsApplied, handed);
    const auto setups = sampleSetups();
    for (int i = 0; i < handed; ++i) {
        EXPECT_EQ(rows.rows[static_cast<std::size_t>(i)], i);
        const bool ignored = std::find(c.ignoredRows.begin(), c.ignoredRows.end(), i) != c.ignoredRows.end();
        if (ignored) {
            EXPECT_FALSE(rows.got[i].has_value()) << i;
        } else {
            ASSERT_TRUE(rows.got[i].has_value()) << i;
            // The replacement lines come from paddedLine, whose name field is "a", so the name is
            // enough to tell that the line was decoded.
            if (i == c.replacedRow)
                EXPECT_EQ(rows.got[i]->name, "a");
            else
                EXPECT_EQ(*rows.got[i], setups[static_cast<std::size_t>(i)]) << i;
        }
    }
}

std::string withLine(int row, const std::string& line, const std::string& end = "\r\n") {
    auto lines = sampleLines(20);
    lines[static_cast<std::size_t>(row)] = line;
    return joinLines(lines, end);
}

using S = SetupReadResult::Status;

// The lengths lie on both sides of two limits: 253 characters are decoded, 254 are skipped with
// the row handed over empty, and 255 stop the read. Neither the line end nor a byte-order mark
// counts, so a first line of 253 characters after a mark is still decoded. An empty line is a
// conversion error, while a file that ends too early is a failed line. The last case has ten
// million bytes without a line end and must fail at row 0.
INSTANTIATE_TEST_SUITE_P(
    Files, SetupFileReads,
    ::testing::Values(
        ReadCase{"20 CR LF lines", joinLines(sampleLines(20), "\r\n"), S::read, -1, {}},
        ReadCase{"LF only", joinLines(sampleLines(20), "\n"), S::read, -1, {}},
        ReadCase{"a byte-order mark before the first line",
                 "\xEF\xBB\xBF" + joinLines(sampleLines(20), "\r\n"),
                 S::read,
                 -1,
                 {}},
        ReadCase{"a byte-order mark before a first line of 253 characters",
                 "\xEF\xBB\xBF" + withLine(0, paddedLine(253)),
                 S::read,
                 -1,
                 {},
                 0},
        ReadCase{
            "last line without a line end", joinLines(sampleLines(19), "\r\n") + sampleLines(20)[19], S::read, -1, {}},
        ReadCase{"last line ending in a lone CR",
                 joinLines(sampleLines(19), "\r\n") + sampleLines(20)[19] + "\r",
                 S::read,
                 -1,
                 {}},
        ReadCase{"21 lines: the 21st is not read", joinLines(sampleLines(21), "\r\n") + "garbage", S::read, -1, {}},
        ReadCase{"19 lines", joinLines(sampleLines(19), "\r\n"), S::lineFailed, 19, {}},
        ReadCase{"empty file", "", S::lineFailed, 0, {}},
        ReadCase{
            "a line of 254 characters is ignored, reading goes on", withLine(2, paddedLine(254)), S::read, -1, {2}},
        ReadCase{"a line of 253 characters is decoded", withLine(2, paddedLine(253)), S::read, -1, {}, 2},
        ReadCase{"254 characters then CR LF", withLine(2, paddedLine(254), "\r\n"), S::read, -1, {2}},
        ReadCase{"a line of 255 characters", withLine(2, paddedLine(255)), S::lineFailed, 2, {}},
        ReadCase{"a line of 255 characters, LF only", withLine(2, paddedLine(255), "\n"), S::lineFailed, 2, {}},
        ReadCase{"an empty line", withLine(4, ""), S::conversionError, 4, {}},
        ReadCase{"a non-number", withLine(9, R"("a",N,0,0,zero,0,"","","",1,"","")"), S::conversionError, 9, {}},
        ReadCase{"a control character in a text",
                 withLine(11, "\"a\",N,0,0,0,0,\"\",\"\",\"\",1,\"a\tb\",\"\""),
                 S::conversionError,
                 11,
                 {}},
        ReadCase{"one long line without LF", std::string(10'000'000, 'q'), S::lineFailed, 0, {}}));

TEST_F(SetupFileTest, ConversionErrorNamesTheOffendingText) {
    Rows rows;
    const auto result = read(write("bad", withLine(3, "\"a\",N,0,0,1\xB0,0,\"\",\"\",\"\",1,\"\",\"\"")), rows);
    ASSERT_EQ(result.status, SetupReadResult::Status::conversionError);
    EXPECT_EQ(result.conversion, (SetupConversionError{fieldConnectorLoss, "1\xB0"}));
    const auto msg = setupFileMessage(result);
    EXPECT_EQ(msg.text,
              "'1\xC2\xB0' is not a valid number (Connector Loss), in line 4 of the file. Reading stopped there: "
              "rows 1 to 3 now hold the file's setups, rows 4 to 20 keep what they held.");
    EXPECT_EQ(msg.caption, setupConversionCaption);
}

// Where the wording is free, the message says where reading stopped and what the grid holds
// now; where it is fixed, it stays as it is.
TEST_F(SetupFileTest, AStoppedReadSaysWhichRowsHoldTheFilesSetups) {
    // The literal is split because a hex escape takes as many hex digits as follow, and the b
    // would become part of it. The password below needs no split, as a quote follows its escape.
    const std::string controlInName =
        "\"a\x01"
        "b\",N,0,0,0,0,\"\",\"\",\"\",1,\"\",\"\"";
    const std::string controlInPassword = "\"a\",N,0,0,0,0,\"\",\"\",\"\",1,\"\",\"p\x02\"";
    // The cases cover the wording for no row, one row and several rows, on both sides of the stop.
    // A control character in a name is shown as a question mark, but the text of a password is not
    // shown at all. An empty line and a lone x both lack the Cable Loss field, which is an error,
    // unlike a field that is present and empty.
    const std::pair<std::string, std::string> cases[] = {
        {withLine(0, ""),
         "'' is not a valid number (Cable Loss), in line 1 of the file. Reading stopped there: every row keeps what "
         "it held."},
        {withLine(1, controlInName),
         "'a?b' holds a control character (Name), in line 2 of the file. Reading stopped there: row 1 now holds the "
         "file's setup, rows 2 to 20 keep what they held."},
        {withLine(2, controlInPassword),
         "A password holds a control character, in line 3 of the file. Reading stopped there: rows 1 to 2 now hold "
         "the file's setups, rows 3 to 20 keep what they held."},
        {withLine(19, "x"),
         "'' is not a valid number (Cable Loss), in line 20 of the file. Reading stopped there: rows 1 to 19 now hold "
         "the file's setups, row 20 keeps what it held."},
        {joinLines(sampleLines(2), "\r\n"), "Error reading from file"},
    };
    for (const auto& [bytes, text] : cases) {
        Rows rows;
        const auto result = read(write("stopped", bytes), rows);
        const auto msg = setupFileMessage(result);
        EXPECT_EQ(msg.text, text);
        // The row numbers in the message hold only if the rows handed over match the failed row.
        EXPECT_EQ(static_cast<int>(rows.rows.size()), result.failedRow) << text;
    }
}

// Chosen by mistake, a pipe or a terminal must not freeze the editor: reading and saving
// end at once with their messages. Run in a child that an alarm ends if it hangs.
TEST_F(SetupFileTest, PipesWithNoOneAtTheOtherEndDoNotHang) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe normally waits for someone at the other end. If that happens, the alarm kills
    // the child by a signal, which does not count as exit code 0. The child exits with 0 when the
    // read failed without handing over a row and the save failed on opening.
    EXPECT_EXIT(
        {
            ::alarm(5);
            Rows rows;
            const auto read =
                readSetupFile(fifo, [&rows](int row, const std::optional<TSetupRecord>& r) { rows.got[row] = r; });
            const auto saved = saveSetupFile(fifo, sampleSetups());
            std::_Exit(!read.ok() && rows.got.empty() && saved.status == SetupSaveResult::Status::openFailed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SetupFileTest, BinaryFilesFailCleanly) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. Sizes run
    // from 0 to 19999 bytes.
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        std::string bytes(static_cast<std::size_t>(rng() % 20000), '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        Rows rows;
        const auto result = read(write("bin", bytes), rows);
        EXPECT_FALSE(result.ok());
        // Wherever the garbage stops the read, the rows handed over must be exactly those before
        // the failed one.
        EXPECT_EQ(static_cast<int>(rows.rows.size()), result.failedRow);
    }
}

}  // namespace
}  // namespace vrx
