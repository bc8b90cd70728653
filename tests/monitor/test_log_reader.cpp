// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The log reader against logs written by the logging code itself, under period and comma
// regional settings, and against what else a user may open: a header alone, a torn last line,
// binary junk, another program's CSV.
#include <gtest/gtest.h>

#include "base/LogFile.h"
#include "display/Samples.h"
#include "logging/LogRecord.h"
#include "monitor/LogReader.h"
#include "monitor/TrendData.h"
#include "support/TestMeter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vrx {
namespace {

namespace fs = std::filesystem;

// Checks that LogFileLoader gives back what the logging code wrote, and that parseDateTime reads
// what formatDateTime writes. Samples from sampleAt become lines through logRecord and LogFile in
// a temporary folder, are loaded into a TrendData, and are then compared with the samples they
// came from. Damaged logs are cut from the bytes of a real one, so they follow the written format.
// A loader has to be opened and then stepped until step returns false before its verdict and
// counts are final. The fixture's load does this, while the tests on refused and growing files
// drive the loader themselves, because they check what happens between those calls.
RegionalSettings usRegional() { return {}; }
RegionalSettings germanRegional() {
    RegionalSettings r;
    r.decimalSeparator = ",";
    r.shortDateFormat = "dd.MM.yyyy";
    r.longTimeFormat = "HH:mm:ss";
    return r;
}

// 21 December 2026, 09:59:50 local time, a second apart: no zone change near it.
constexpr std::int64_t startMs = 1'798'000'000'000 - 1'798'000'000'000 % 1000;

// The local time is derived from the same instant as utcMs, so a log line written from it must
// lead the reader back to exactly that utcMs. The derived quantities come from makeSample, and the
// tests compare against those rather than against numbers worked out by hand.
MeterSample sampleAt(std::int64_t utcMs, std::uint16_t features, double fwd, double rfl) {
    LinkReadings r;
    r.fwdReading = fwd;
    r.rflReading = rfl;
    r.linked = true;
    return makeSample({utcMs, localDateTimeAt(utcMs)}, test::meter(features), r);
}

class LogDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("vrx-logreader-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Runs after a failed assertion too, so no folder is left behind by a failing test.
    void TearDown() override { fs::remove_all(dir); }

    // A log written as the program writes it, one record per sample.
    std::string writeLog(const std::string& name, const RegionalSettings& regional,
                         const std::vector<MeterSample>& samples) {
        const std::string path = (dir / name).string();
        LogFile file;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one. The same holds in load.
        EXPECT_TRUE(file.openLogFile(path, false, logHeaderLine(regional)));
        for (const auto& s : samples) EXPECT_TRUE(file.writeLogRecord(logRecord(s, regional)));
        // Closed before the path is handed out, so that the caller reads a finished file.
        file.closeLogFile();
        return path;
    }
    std::string writeBytes(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        // Binary mode keeps the line ends as given. The stream is a temporary, so it is flushed
        // and closed at the end of this statement, and a file already there under that name is
        // replaced.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A missing file and an empty one both give an empty string, without any failure being raised.
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The loader fills the data member next to it, so data is declared first: it is built before
    // the loader and destroyed after it.
    struct Loaded {
        TrendData data{10000};
        std::unique_ptr<LogFileLoader> loader;
    };
    // The pair lives on the heap because the loader is tied to the address of data. Returning the
    // pointer moves neither of them.
    std::unique_ptr<Loaded> load(const std::string& path, const RegionalSettings& regional, std::size_t slice = 4096) {
        auto l = std::make_unique<Loaded>();
        l->loader = std::make_unique<LogFileLoader>(path, regional, l->data);
        EXPECT_TRUE(l->loader->open());
        // step tells whether work remains, so the loop carries the load to its end before a test
        // looks at the result.
        int steps = 0;
        while (l->loader->step(slice)) ++steps;
        EXPECT_LT(steps, 100000);
        return l;
    }

    fs::path dir;
};

std::vector<MeterSample> varyingSamples(std::uint16_t features, int n) {
    std::vector<MeterSample> out;
    for (int i = 0; i < n; ++i)
        out.push_back(sampleAt(startMs + i * 1000, features, 12.3456789 + i * 0.731, 0.0123456 + i * 0.0071));
    return out;
}

// The stored value against the sample's, to what the log keeps of it: `precision`
// significant digits or `decimals` decimals, whichever is fewer.
void expectLogged(float got, double want, int precision, int decimals) {
    // NaN stands for a quantity that was not measured. It needs a branch of its own, since
    // EXPECT_NEAR fails on any comparison with NaN.
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
        return;
    }
    // The larger of the two tolerances applies. For 12.3456789 with 5 digits and 6 decimals, the
    // digits allow 0.0012 and the decimals 0.000001, so 0.0012 counts; for a value near zero the
    // decimals take over.
    EXPECT_NEAR(got, want, std::max(std::abs(want) * std::pow(10.0, 1 - precision), std::pow(10.0, -decimals)));
}

TEST_F(LogDir, LogsWrittenByTheLoggingCodeReadBackUnderBothSeparators) {
    struct Case {
        const char* what;
        RegionalSettings regional;
        std::uint16_t features;
        bool commaFields = false;  // as earlier versions wrote it: commas between the fields too
    };
    // In features, bit 1 is forward and bit 2 is reflected, so 3 means both. The cases with a
    // forward or reflected reading alone have fewer quantities to read back, which the reader must
    // cope with under each separator.
    const Case cases[] = {
        {"period, forward and reflected", usRegional(), 3},
        {"comma, forward and reflected", germanRegional(), 3},
        {"period, forward only", usRegional(), 1},
        {"comma, forward only (seven decimals)", germanRegional(), 1},
        {"comma, reflected only", germanRegional(), 2},
        {"comma between the fields too, forward and reflected", germanRegional(), 3, true},
        {"comma between the fields too, forward only", germanRegional(), 1, true},
        {"comma between the fields too, reflected only", germanRegional(), 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto samples = varyingSamples(c.features, 40);
        // The distance of c from the start of the array is the case's index, which gives each case
        // a file of its own.
        std::string path = writeLog(std::string("log") + std::to_string(&c - cases), c.regional, samples);
        if (c.commaFields) {
            std::string bytes = readAll(path);
            // Without semicolons in the file the replacement below would change nothing, and the
            // case would merely repeat the plain comma one.
            ASSERT_NE(bytes.find(';'), std::string::npos);
            // Now a comma may end a field or start its decimals. The reader still has to find all
            // 40 records and report the comma as the decimal separator.
            std::replace(bytes.begin(), bytes.end(), ';', ',');
            path = writeBytes("older", bytes);
        }
        const auto l = load(path, c.regional);
        EXPECT_EQ(l->loader->verdict(), LogFileLoader::Verdict::log);
        EXPECT_TRUE(l->loader->sawHeader());
        EXPECT_EQ(l->loader->skipped(), 0u);
        ASSERT_EQ(l->loader->records(), samples.size());
        const SampleStore& st = l->data.store;
        ASSERT_EQ(st.size(), samples.size());
        EXPECT_EQ(l->loader->separator(), c.regional.decimalSeparator);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const MeterSample& s = samples[i];
            const StoreSample got = st.at(i);
            EXPECT_EQ(got.utcMs, s.utcMs);
            EXPECT_TRUE(got.flags & sampleData);
            expectLogged(got.values[chFwdPower], c.features & 1 ? s.fwdPower : NAN, 5, 6);
            expectLogged(got.values[chFwdDbm], c.features & 1 ? s.fwdDbm : NAN, 5, 6);
            expectLogged(got.values[chRflPower], s.rflPower, 5, 6);
            expectLogged(got.values[chRflDbm], s.rflDbm, 5, 6);
            // Efficiency, rho, VSWR and return loss each relate one power to the other, so they
            // are expected only when both were measured.
            expectLogged(got.values[chMatchEff], c.features == 3 ? s.matchEff : NAN, 4, 1);
            expectLogged(got.values[chRho], c.features == 3 ? s.rho : NAN, 2, 3);
            expectLogged(got.values[chVswr], c.features == 3 ? s.vswr : NAN, 3, 3);
            expectLogged(got.values[chReturnLoss], c.features == 3 ? s.returnLoss : NAN, 5, 2);
        }
    }
}

TEST_F(LogDir, LargeValuesInScientificFormReadBack) {
    // A big offset lifts the watts past five integer digits: "1,2E6"-style fields.
    std::vector<MeterSample> samples;
    for (int i = 0; i < 5; ++i) {
        MeterSample s = sampleAt(startMs + i * 1000, 3, 50, 1);
        // Only the forward watts are raised after the sample is made; its other fields still
        // belong to 50 and 1.
        s.fwdPower = 1.2345e6 * (i + 1);
        samples.push_back(s);
    }
    for (const auto& regional : {usRegional(), germanRegional()}) {
        SCOPED_TRACE(regional.decimalSeparator);
        const auto l = load(writeLog("big" + regional.decimalSeparator, regional, samples), regional);
        ASSERT_EQ(l->loader->records(), 5u);
        // Index 1 is the second record, 2 x 1.2345e6 = 2.469e6. One step in the fifth significant
        // digit is 100 at that size, hence the tolerance.
        EXPECT_NEAR(l->data.store.valueAt(1, chFwdPower), 2.469e6, 100);
    }
}

TEST_F(LogDir, WhatIsNotARecordIsSkippedAndCountedFromItsFirstLine) {
    const auto samples = varyingSamples(3, 10);
    const std::string good = readAll(writeLog("good", germanRegional(), samples));
    // Line 1 is the header; records are lines 2 to 11.
    std::vector<std::string> lines;
    std::istringstream in(good);
    // getline takes the line feed off and it is put back, while the carriage return stays in the
    // text. Each entry thus ends in both, and joined entries give the file's bytes again.
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    ASSERT_EQ(lines.size(), 11u);

    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t records, skipped, firstSkipped;
    };
    std::string missingDecimal = lines[4];
    // The last two characters are the line end, so size - 3 is the final digit: a field ending in
    // 3,98 becomes 3,9.
    missingDecimal.erase(missingDecimal.size() - 3, 1);  // the return loss's last decimal
    const Case cases[] = {
        {"a torn last line", good + lines[5].substr(0, 30), 10, 1, 12},
        {"a record one decimal short", lines[0] + lines[1] + lines[2] + lines[3] + missingDecimal + lines[5], 4, 1, 5},
        {"a line of junk and an empty one", lines[0] + lines[1] + "\r\n" + "\x01\x02\xff junk\r\n" + lines[2], 2, 1, 4},
        {"a record with a field too many", lines[0] + lines[1].substr(0, lines[1].size() - 2) + ",5\r\n" + lines[2], 1,
         1, 2},
        {"a date that does not exist", lines[0] + "32.13.2026" + lines[1].substr(10), 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A slice of 7 asks for far less per step than the usual 4096; the counts must not depend
        // on where one step ends and the next begins.
        const auto l = load(writeBytes("case", c.bytes), germanRegional(), 7);
        EXPECT_EQ(l->loader->verdict(), LogFileLoader::Verdict::log);
        EXPECT_EQ(l->loader->records(), c.records);
        EXPECT_EQ(l->loader->skipped(), c.skipped);
        EXPECT_EQ(l->loader->firstSkippedLine(), c.firstSkipped);
    }
}

TEST_F(LogDir, HeaderAloneIsAnEmptyLog) {
    const auto l = load(writeLog("empty", usRegional(), {}), usRegional());
    EXPECT_EQ(l->loader->verdict(), LogFileLoader::Verdict::log);
    EXPECT_TRUE(l->loader->sawHeader());
    EXPECT_EQ(l->loader->records(), 0u);
    EXPECT_TRUE(l->data.store.empty());
}

TEST_F(LogDir, BinaryJunkAndOtherProgramsCsvAreNotLogs) {
    // A fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::string junk(300'000, '\0');
    for (char& ch : junk) ch = static_cast<char>(rng());
    std::string csv = "Name,Value,Unit\r\n";
    for (int i = 0; i < 40; ++i) csv += "item" + std::to_string(i) + ",1.5,W\r\n";
    const std::string noLineEnds(200'000, 'x');
    // The empty string makes a file of no bytes, which is not a log, whereas a file with just the
    // header is one.
    for (const auto& bytes : {junk, csv, noLineEnds, std::string()}) {
        const auto l = load(writeBytes("other", bytes), usRegional());
        EXPECT_EQ(l->loader->verdict(), LogFileLoader::Verdict::notALog);
        EXPECT_TRUE(l->data.store.empty());
    }
}

TEST_F(LogDir, ALongPauseInTheRecordsIsAGap) {
    std::vector<MeterSample> samples;
    for (int i = 0; i < 30; ++i) samples.push_back(sampleAt(startMs + i * 1000, 3, 25, 1));
    // The first run ends at 29 s and the second starts at 90 s, which leaves 61 s without a
    // record.
    for (int i = 0; i < 10; ++i) samples.push_back(sampleAt(startMs + 90'000 + i * 1000, 3, 25, 1));
    const auto l = load(writeLog("gap", usRegional(), samples), usRegional());
    ASSERT_EQ(l->loader->records(), 40u);
    const SampleStore& st = l->data.store;
    // The gap takes an entry in the store: 30 records, 1 gap and 10 records make 41, although
    // records() counts 40. It sits at index 30, one second after the last record before it.
    ASSERT_EQ(st.size(), 41u);
    const auto gaps = st.gapRuns(st.firstIndex(), st.endIndex());
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].first, 30u);
    EXPECT_EQ(st.timeAt(30), startMs + 30'000);
    // lineStarts runs parallel to the store's entries, and a gap comes from no line of the file.
    // Code that uses these offsets has to expect noLine among them.
    EXPECT_EQ(l->loader->lineStarts()[30], LogFileLoader::noLine);
}

// Records a second apart carry whole seconds, so one can stand three seconds after the one
// before without any reading missing; four seconds are a gap.
TEST_F(LogDir, AGapIsMoreThanTheRoundingOfWholeSeconds) {
    for (const auto& [stepMs, gaps] : {std::pair<std::int64_t, std::size_t>{3000, 0}, {4000, 1}}) {
        SCOPED_TRACE(stepMs);
        std::vector<MeterSample> samples;
        for (int i = 0; i < 20; ++i) samples.push_back(sampleAt(startMs + i * 1000, 3, 25, 1));
        // 19,000 ms is the time of the last sample above, so the next one comes at 22 s or at 23
        // s, and only the latter leaves a gap.
        for (int i = 0; i < 5; ++i) samples.push_back(sampleAt(startMs + 19'000 + stepMs + i * 1000, 3, 25, 1));
        const auto l = load(writeLog("step" + std::to_string(stepMs), usRegional(), samples), usRegional());
        ASSERT_EQ(l->loader->records(), 25u);
        const SampleStore& st = l->data.store;
        EXPECT_EQ(st.gapRuns(st.firstIndex(), st.endIndex()).size(), gaps);
    }
}

// What is no regular file is refused by its kind before anything is opened: a named pipe
// would hold the open until a writer came, /dev/zero would never end. Were the open to wait
// on the pipe, a writer comes after a while to let it go, and the test fails.
TEST_F(LogDir, WhatIsNoRegularFileIsRefusedByItsKindWithoutWaiting) {
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = (dir / "zero").string();
    // The path itself is a symbolic link, so the expected refusal as a device means that the kind
    // of its target is what counts.
    fs::create_symlink("/dev/zero", zero);
    const std::string folder = (dir / "folder").string();
    fs::create_directory(folder);
    const std::string socketPath = (dir / "socket").string();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a fixed array. The strict comparison leaves room for the closing zero byte
    // copied below, and a temporary folder with too long a path stops the test here.
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    const std::pair<std::string, std::string> cases[] = {
        {fifo, "it is a named pipe, not a regular file"},
        {zero, "it is a device, not a regular file"},
        {folder, "it is a folder, not a regular file"},
        {socketPath, "it is a socket, not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        TrendData data(100);
        LogFileLoader loader(path, usRegional(), data);
        // The async policy is needed: a deferred call would not start until get, and wait_for
        // would never report it ready.
        auto opened = std::async(std::launch::async, [&] { return loader.open(); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits";
            // Opening the pipe for writing releases a reader blocked in its own open. Without it
            // get below would wait for ever and the test would hang instead of failing.
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd >= 0) ::close(fd);
        }
        // get also waits for the other thread to finish, so the loader is read afterwards by this
        // thread alone.
        EXPECT_FALSE(opened.get());
        EXPECT_EQ(loader.verdict(), LogFileLoader::Verdict::failed);
        EXPECT_EQ(loader.errorText(), reason);
    }
    ::close(sock);
}

// A log still being written while it is opened is read to the size it had when opening began.
TEST_F(LogDir, AGrowingLogIsReadToTheSizeItHadWhenOpened) {
    const auto samples = varyingSamples(3, 30);
    const std::string path = writeLog("growing", usRegional(), {samples.begin(), samples.begin() + 10});
    TrendData data(1000);
    LogFileLoader loader(path, usRegional(), data);
    ASSERT_TRUE(loader.open());
    // True means the loader is not yet done, so the 20 records appended below arrive in the middle
    // of the load.
    ASSERT_TRUE(loader.step(4096));
    {
        LogFile file;
        ASSERT_TRUE(file.openLogFile(path));
        for (auto it = samples.begin() + 10; it != samples.end(); ++it)
            ASSERT_TRUE(file.writeLogRecord(logRecord(*it, usRegional())));
        file.closeLogFile();
    }
    // The bound ends the loop even if the loader kept following the file as it grows.
    int steps = 0;
    while (loader.step(64) && steps < 100000) ++steps;
    EXPECT_EQ(loader.verdict(), LogFileLoader::Verdict::log);
    EXPECT_EQ(loader.records(), 10u);
    EXPECT_EQ(data.store.size(), 10u);
}

TEST_F(LogDir, CopiedLinesAreTheFilesOwnBytes) {
    const auto samples = varyingSamples(3, 20);
    const std::string path = writeLog("copy", germanRegional(), samples);
    const std::string bytes = readAll(path) + "garbage line\r\n" + readAll(path).substr(readAll(path).find('\n') + 1);
    const std::string mixed = writeBytes("mixed", bytes);
    const auto l = load(mixed, germanRegional());
    ASSERT_EQ(l->loader->records(), 40u);
    // Records 15 to 25: across the garbage line, which is not copied.
    const auto& starts = l->loader->lineStarts();
    // The end is excluded, so these are the ten entries 15 to 24. The time jumps back where the
    // second copy starts; the indices rely on no gap entry being stored there.
    std::vector<std::uint64_t> wanted(starts.begin() + 15, starts.begin() + 25);
    const std::string out = (dir / "out").string();
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(copyLogLines(mixed, wanted, f));
    // Closing writes out what is still buffered, before readAll opens the file anew.
    std::fclose(f);
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::string want;
    for (int i = 16; i <= 20; ++i) want += lines[i];  // records 15..19: lines 17..21
    for (int i = 22; i <= 26; ++i) want += lines[i];  // after the garbage on line 22
    EXPECT_EQ(readAll(out), want);
}

TEST(DateTimeText, PatternsReadWhatTheLogWrites) {
    // Day, month, hour and minute all differ, so swapped fields show. Hour 14 needs the afternoon
    // mark under the twelve-hour patterns, and the two-digit year 03 has to come back as 2003.
    LocalDateTime t;
    t.year = 2003;
    t.month = 11;
    t.day = 5;
    t.dayOfWeek = 3;
    t.hour = 14;
    t.minute = 7;
    t.second = 41;
    RegionalSettings regional;
    const char* patterns[] = {"M/d/yyyy",   "dd.MM.yyyy", "yyyy-MM-dd",  "d MMM yy",          "dddd, d. MMMM yyyy",
                              "h:mm:ss AP", "HH:mm:ss",   "hh:mm:ss ap", "H 'h' mm 'min' ss", "HH:mm:ss t"};
    for (const char* p : patterns) {
        SCOPED_TRACE(p);
        const std::string text = formatDateTime(p, t, regional);
        LocalDateTime back;
        ASSERT_TRUE(parseDateTime(p, text, regional, back)) << text;
        // A y occurs in the date patterns and in none of the time patterns, so only fields the
        // pattern carries are compared.
        const bool date = std::string(p).find('y') != std::string::npos;
        if (date) {
            EXPECT_EQ(back.year, 2003);
            EXPECT_EQ(back.month, 11);
            EXPECT_EQ(back.day, 5);
        } else {
            EXPECT_EQ(back.hour, 14);
            EXPECT_EQ(back.minute, 7);
            EXPECT_EQ(back.second, 41);
        }
    }
    // A fraction with fewer than three digits is tenths or hundredths of a second.
    const std::pair<const char*, int> fractions[] = {{"14:07:41.5", 500}, {"14:07:41.05", 50}, {"14:07:41.123", 123}};
    for (const auto& [text, ms] : fractions) {
        LocalDateTime back;
        ASSERT_TRUE(parseDateTime("HH:mm:ss.z", text, regional, back)) << text;
        EXPECT_EQ(back.millisecond, ms) << text;
    }
    // 40 ms has a leading zero as a fraction, 0.040. Were it written as .40, it would read back as
    // 400.
    t.millisecond = 40;
    LocalDateTime back;
    ASSERT_TRUE(parseDateTime("HH:mm:ss.z", formatDateTime("HH:mm:ss.z", t, regional), regional, back));
    EXPECT_EQ(back.millisecond, 40);
    LocalDateTime x;
    // Where z accepts a single digit, zzz insists on three. The other refusals are a missing
    // field, text left over after the pattern and an unknown half-day mark.
    EXPECT_FALSE(parseDateTime("HH:mm:ss.zzz", "14:07:41.5", regional, x));
    EXPECT_FALSE(parseDateTime("HH:mm:ss", "14:07", regional, x));
    EXPECT_FALSE(parseDateTime("HH:mm:ss", "14:07:41x", regional, x));
    EXPECT_FALSE(parseDateTime("h:mm:ss AP", "2:07:41 XM", regional, x));
}

}  // namespace
}  // namespace vrx
