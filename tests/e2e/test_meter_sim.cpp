// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated meter's logic (bytes in, bytes out, on a given clock), its control commands,
// and its server on a real pseudo-terminal.

#include "MeterSim.h"
#include "PtyServer.h"
#include "SimControl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using vrx::MeterSim;

namespace {

// The tests check a simulated meter in layers. Most feed bytes straight into MeterSim with a time
// in milliseconds: receive() turns commands into queued replies, and takeDue() hands out those
// whose time has come, so delays are tested without waiting. Later tests save and load the twenty
// setup lines, then drive the same object through text control commands. The last group runs it
// behind PtyServer on a real pseudo-terminal, started with start() and used as a client would
// through open, read and write; there the tests reach the meter through withSim().
const std::string allConfig =
    "CfwdFullScale=100\r\nCfwdRflRatio=10\r\nCDynRange=30\r\nCoffset=0\r\n"
    "CFeatures=195\r\nCelemType=1\r\nCmeasType=1\r\nCsetupNum=1\r\n";

// A meter with fixed readings, asked at time 0; returns everything it answered.
struct SimFixture : ::testing::Test {
    MeterSim sim;
    // A new meter's readings change with time, so they are fixed here to let the tests compare
    // whole replies to D.
    SimFixture() { sim.setReadings(12.5, 0.25); }
    // Takes the output as of the largest possible time, so even a delayed reply comes back at
    // once. The meter keeps its state between calls, so one command may be split over two calls.
    std::string ask(std::string_view bytes, std::int64_t now = 0) {
        sim.receive(bytes, now);
        return sim.takeDue(std::numeric_limits<std::int64_t>::max());
    }
};

// The process id and the running test's name keep tests and parallel runs from sharing a file.
// Call it from inside a test: current_test_info() is null elsewhere.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name()))
        .string();
}

// Binary mode keeps CR LF as stored, which the byte comparisons need. A file that can't be opened
// reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

// One exchange with the meter. The name becomes part of the test's name, so it must be unique in
// its table and hold just letters, digits or underscores. PrintTo makes GoogleTest show that name
// in place of the raw bytes.
struct CommandCase {
    const char* name;
    std::string in;
    std::string out;
    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class MeterSimCommands : public SimFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MeterSimCommands, AnswersAsTheMeter) { EXPECT_EQ(ask(GetParam().in), GetParam().out); }

// I, C and D act on their single byte, while a command starting with S collects bytes up to its
// CR. That is why "SGET,3" without CR answers nothing, and why the quoted I, D and C in the SSTO
// case give one SOK and no other replies. A good fetch ends in CR alone, an ERRsetup in CR LF.
INSTANTIATE_TEST_SUITE_P(
    Table, MeterSimCommands,
    ::testing::Values(CommandCase{"Interrogation", "I", "4689 VRX simulator 1.0\r\n"},
                      CommandCase{"Configuration", "C", allConfig}, CommandCase{"Data", "D", "D 12.5000,0.2500\r\n"},
                      CommandCase{"CommandsInOneRead", "ID", "4689 VRX simulator 1.0\r\nD 12.5000,0.2500\r\n"},
                      CommandCase{"Fetch", "SGET,3\r", "SGET,3," + MeterSim::defaultSetupLine(3) + "\r"},
                      CommandCase{"FetchLast", "SGET,20\r", "SGET,20," + MeterSim::defaultSetupLine(20) + "\r"},
                      CommandCase{"FetchSplitAcrossReads", std::string("SGE") + "T,7\r",
                                  "SGET,7," + MeterSim::defaultSetupLine(7) + "\r"},
                      CommandCase{"FetchZero", "SGET,0\r", "ERRsetup\r\n"},
                      CommandCase{"FetchTwentyOne", "SGET,21\r", "ERRsetup\r\n"},
                      CommandCase{"FetchNoNumber", "SGET,\r", "ERRsetup\r\n"},
                      CommandCase{"FetchNotANumber", "SGET,3x\r", "ERRsetup\r\n"},
                      CommandCase{"UnknownSetupCommand", "SXYZ\r", "ERRsetup\r\n"},
                      CommandCase{"StoreWithoutLine", "SSTO,4\r", "ERRsetup\r\n"},
                      CommandCase{"SetupCommandWaitsForCR", "SGET,3", ""},
                      CommandCase{"LettersInsideACommandAreNoCommands", "SSTO,2,\"IDC\"\r", "SOK\r"},
                      CommandCase{"StrayBytesIgnored", "\r\nxyz?", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SimFixture, StoredSetupComesBackVerbatimWithEightBitText) {
    // The line mixes bytes above 0x7F, doubled quotes and a comma inside quotes, so a meter that
    // parsed or re-encoded it rather than keeping the bytes would fail.
    const std::string line = "\"M\xE4st, \"\"A\"\"\",Y,0.5,20,0.1,0,\"2-30\",\"S1\",\"E\xFF\",100,\"mast\",\"pw\"";
    EXPECT_EQ(ask("SSTO,12," + line + "\r"), "SOK\r");
    EXPECT_EQ(sim.setupLine(12), line);
    EXPECT_EQ(ask("SGET,12\r"), "SGET,12," + line + "\r");
    // The neighbouring setup still has its default, so the number 12 reached its own slot.
    EXPECT_EQ(sim.setupLine(11), MeterSim::defaultSetupLine(11));
}

TEST_F(SimFixture, EveryOneOfTwentySetupsIsKeptApart) {
    // Every store comes before the first fetch; fetching after each store would miss two numbers
    // sharing one slot.
    for (int n = 1; n <= MeterSim::setupCount; ++n)
        ASSERT_EQ(ask("SSTO," + std::to_string(n) + ",line " + std::to_string(n) + "\r"), "SOK\r");
    for (int n = 1; n <= MeterSim::setupCount; ++n)
        EXPECT_EQ(ask("SGET," + std::to_string(n) + "\r"),
                  "SGET," + std::to_string(n) + ",line " + std::to_string(n) + "\r");
}

TEST_F(SimFixture, StoreToABadNumberStoresNothing) {
    EXPECT_EQ(ask("SSTO,21,x\r"), "ERRsetup\r\n");
    EXPECT_EQ(ask("SSTO,0,x\r"), "ERRsetup\r\n");
    for (int n = 1; n <= MeterSim::setupCount; ++n) EXPECT_EQ(sim.setupLine(n), MeterSim::defaultSetupLine(n));
}

TEST_F(SimFixture, OtherAcknowledgementAndFetchForms) {
    sim.setStoreAck("S OK ");
    // The set texts stand for the fixed part alone: the CR after the acknowledgement, and the
    // number, comma, line and CR after the fetch head, are still added.
    sim.setFetchHead("S GET,");
    EXPECT_EQ(ask("SSTO,1,x\r"), "S OK \r");
    EXPECT_EQ(ask("SGET,1\r"), "S GET,1,x\r");
}

TEST_F(SimFixture, ConfigurationLinesAreSettable) {
    sim.setConfig("DynRange", "abc");    // replaced in place, sent verbatim
    sim.setConfig("FWDFULLSCALE", "5");  // a key of another case is another line
    sim.removeConfig("setupNum");
    // Each line is C, the key, = and the value, in order of insertion. The new key FWDFULLSCALE
    // therefore shows up last as CFWDFULLSCALE=5, beside the untouched CfwdFullScale.
    EXPECT_EQ(ask("C"),
              "CfwdFullScale=100\r\nCfwdRflRatio=10\r\nCDynRange=abc\r\nCoffset=0\r\n"
              "CFeatures=195\r\nCelemType=1\r\nCmeasType=1\r\nCFWDFULLSCALE=5\r\n");
}

TEST_F(SimFixture, DataReplyFormsAndOverride) {
    // The flag takes the place of the blank after D, giving "D7" and then "12.5000".
    sim.setDataFlag('7');
    EXPECT_EQ(ask("D"), "D712.5000,0.2500\r\n");
    // Readings go out as set, with four decimals, even when negative or above full scale.
    sim.setReadings(-0.0001, 1500);
    EXPECT_EQ(ask("D"), "D7-0.0001,1500.0000\r\n");
    // A set body replaces everything after the D, the flag '7' included; CR LF is still added.
    sim.setDataBody(std::string("x,"));
    EXPECT_EQ(ask("D"), "Dx,\r\n");
}

TEST(MeterSimReadings, DefaultReadingsMoveAndStayWithinFullScale) {
    MeterSim sim;
    const auto first = sim.readingsAt(0);
    bool moved = false;
    // Covers two minutes in quarter-second steps, 480 samples. The sample at 0 equals the first
    // one, so the test needs a later one that differs.
    for (std::int64_t t = 0; t < 120'000; t += 250) {
        const auto [fwd, rfl] = sim.readingsAt(t);
        ASSERT_GT(fwd, 0.0);
        ASSERT_LE(fwd, 100.0);  // forward full scale
        ASSERT_GT(rfl, 0.0);
        ASSERT_LE(rfl, 10.0);  // reflected full scale: 100 W / ratio 10
        moved = moved || fwd != first.first;
    }
    EXPECT_TRUE(moved);
}

// --- faults -----------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(MeterSim::Faults&);
    std::string in;
    std::string out;
    bool stored;  // whether "SSTO,5,new" in the input reached setup 5
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class MeterSimFaults : public SimFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MeterSimFaults, ChangeTheAnswer) {
    GetParam().set(sim.faults());
    EXPECT_EQ(ask(GetParam().in), GetParam().out);
    // Holds for inputs without a store too: setup 5 then keeps its default, which is not "new",
    // and stored is false.
    EXPECT_EQ(sim.setupLine(5) == "new", GetParam().stored);
}

// Each fault is shown next to a command it should leave alone where there is one: a missing sensor
// spoils D but not I, and the setup faults spoil the S commands but not D or I. Refused or ignored
// stores must leave setup 5 as it was, while the duplicated acknowledgement still goes with a real
// store.
INSTANTIATE_TEST_SUITE_P(
    Table, MeterSimFaults,
    ::testing::Values(
        FaultCase{"Silent", [](MeterSim::Faults& f) { f.silent = true; }, "ICDSGET,1\rSSTO,5,new\r", "", false},
        FaultCase{"NoSensor", [](MeterSim::Faults& f) { f.noSensor = true; }, "DI",
                  "ERRsensor\r\n4689 VRX simulator 1.0\r\n", false},
        FaultCase{"SetupError", [](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::errSetup; },
                  "SGET,1\rSSTO,5,new\rD", "ERRsetup\r\nERRsetup\r\nD 12.5000,0.2500\r\n", false},
        FaultCase{"SetupSilent", [](MeterSim::Faults& f) { f.setup = MeterSim::SetupFault::silent; },
                  "SGET,1\rSSTO,5,new\rI", "4689 VRX simulator 1.0\r\n", false},
        FaultCase{"BangInData", [](MeterSim::Faults& f) { f.bangInData = true; }, "D", "D!12.5000,0.2500\r\n", false},
        FaultCase{"Duplicate", [](MeterSim::Faults& f) { f.duplicate = true; }, "SSTO,5,new\r", "SOK\rSOK\r", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SimFixture, SilenceEndsAndTheMeterAnswersAgain) {
    sim.faults().silent = true;
    EXPECT_EQ(ask("SGET,"), "");
    sim.faults().silent = false;
    // A command cut by the silence is forgotten, not finished by later bytes.
    EXPECT_EQ(ask("3\rI"), "4689 VRX simulator 1.0\r\n");
}

TEST_F(SimFixture, LateReplyIsHeldUntilItsTime) {
    // The delay counts from when the command arrived: 1000 + 700 = 1700. One millisecond earlier
    // nothing is due, and at 1700 itself the reply is.
    sim.faults().lateMs = 700;
    sim.receive("I", 1000);
    EXPECT_EQ(sim.takeDue(1699), "");
    EXPECT_EQ(sim.nextDue(), 1700);
    EXPECT_EQ(sim.takeDue(1700), "4689 VRX simulator 1.0\r\n");
    EXPECT_FALSE(sim.hasOutput());
}

TEST_F(SimFixture, LaterChunksNeverOvertakeEarlierOnes) {
    sim.faults().lateMs = 500;
    sim.receive("D", 0);
    sim.faults().lateMs = 0;
    sim.inject("XY", 10);  // queued after the late reply, so it waits for it
    EXPECT_EQ(sim.takeDue(100), "");
    // The injected bytes were queued at 10 but come out at 500, in the same call as the reply they
    // waited for.
    EXPECT_EQ(sim.takeDue(500), "D 12.5000,0.2500\r\nXY");
}

TEST_F(SimFixture, SplitRepliesComeOneByteAtATime) {
    sim.faults().splitBytes = true;
    sim.faults().splitGapMs = 3;
    sim.receive("D", 0);
    std::string got;
    // The clock steps by exactly the gap between bytes, so each call must yield one byte. The 18
    // bytes of the reply come at 0, 3, 6 and so on up to 51.
    for (std::int64_t t = 0; sim.hasOutput(); t += 3) {
        const std::string piece = sim.takeDue(t);
        ASSERT_EQ(piece.size(), 1u) << "at " << t;
        got += piece;
    }
    EXPECT_EQ(got, "D 12.5000,0.2500\r\n");
}

TEST_F(SimFixture, NoiseBeforeRepliesStartsNoReply) {
    sim.faults().noiseBytes = 200;
    const std::string out = ask("I");
    // 200 bytes of noise, then the 24 bytes of the identification including its CR LF.
    ASSERT_EQ(out.size(), 200u + 24u);
    EXPECT_EQ(out.substr(200), "4689 VRX simulator 1.0\r\n");
    // The noise must hold none of the characters that begin a reply, such as the 4 of the
    // identification, nor CR or LF. Otherwise a reader could take noise for the start or end of a
    // reply.
    EXPECT_EQ(out.substr(0, 200).find_first_of("4CDdEeSs\r\n"), std::string::npos);
}

TEST_F(SimFixture, NoiseOfAnyByteAndRawInjection) {
    sim.injectNoise(5000, true, 0);
    const std::string noise = sim.takeDue(0);
    ASSERT_EQ(noise.size(), 5000u);
    // The explicit length 6 keeps the NUL and the byte after it in the search set; a plain literal
    // would end at the NUL.
    EXPECT_NE(noise.find_first_of(std::string("CD\r\n\0\xFF", 6)), std::string::npos);
    sim.inject(std::string("\0ERRsensor\r\n", 12), 0);
    EXPECT_EQ(sim.takeDue(0), std::string("\0ERRsensor\r\n", 12));
}

TEST_F(SimFixture, EndlessSetupCommandStaysBounded) {
    const std::string flood(1 << 20, 'x');
    EXPECT_EQ(ask("SSTO,1," + flood), "");
    EXPECT_EQ(ask(flood + "\r"), "");  // dropped whole at its CR, nothing stored
    EXPECT_EQ(sim.setupLine(1), MeterSim::defaultSetupLine(1));
    EXPECT_EQ(ask("I"), "4689 VRX simulator 1.0\r\n");
    EXPECT_LE(sim.receivedLog().size(), MeterSim::maxReceivedLog);
}

TEST_F(SimFixture, ResetForgetsHalfACommandAndQueuedReplies) {
    sim.faults().lateMs = 100;
    // D queues a reply that is not yet due and "SGET," leaves a command half read, so reset() has
    // both to clear. Since ask() ignores delays, the empty answer to "4" and CR means that no
    // fetch was completed.
    sim.receive("DSGET,", 0);
    sim.reset();
    EXPECT_FALSE(sim.hasOutput());
    EXPECT_EQ(ask("4\r"), "");
}

// --- setup files -----------------------------------------------------------------------

TEST(MeterSimSetupFile, SaveWritesTwentyLinesWithCrLfAndLoadReadsThemBack) {
    MeterSim a;
    a.setSetupLine(1, "\"caf\xE9\",Y,1,2,3,4,\"a,b\",\"\",\"\",5,\"\",\"secret\"");
    // An empty line is a valid setup and must come back empty, not as the default.
    a.setSetupLine(20, "");
    const std::string path = tempPath("sim-setups");
    std::string error;
    ASSERT_TRUE(a.saveSetups(path, error)) << error;
    std::string expected;
    for (int n = 1; n <= MeterSim::setupCount; ++n) expected += a.setupLine(n) + "\r\n";
    EXPECT_EQ(readFile(path), expected);

    // A fresh meter starts from the defaults, so matching lines must have come from the file.
    MeterSim b;
    ASSERT_TRUE(b.loadSetups(path, error)) << error;
    for (int n = 1; n <= MeterSim::setupCount; ++n) EXPECT_EQ(b.setupLine(n), a.setupLine(n)) << "setup " << n;
    std::remove(path.c_str());
}

TEST(MeterSimSetupFile, LoadTakesLfEndsAShortFileAndALastLineWithoutEnd) {
    const std::string path = tempPath("sim-setups-lf");
    // Mixes LF, CR LF and no line end in one file. Setup 4 has no line there and reads as the
    // default.
    writeFile(path, "one\ntwo\r\nthree");
    MeterSim sim;
    std::string error;
    ASSERT_TRUE(sim.loadSetups(path, error)) << error;
    EXPECT_EQ(sim.setupLine(1), "one");
    EXPECT_EQ(sim.setupLine(2), "two");
    EXPECT_EQ(sim.setupLine(3), "three");
    EXPECT_EQ(sim.setupLine(4), MeterSim::defaultSetupLine(4));
    std::remove(path.c_str());
}

TEST(MeterSimSetupFile, LoadIgnoresLinesBeyondTwenty) {
    std::string text;
    for (int n = 1; n <= 25; ++n) text += "l" + std::to_string(n) + "\r\n";
    const std::string path = tempPath("sim-setups-long");
    writeFile(path, text);
    MeterSim sim;
    std::string error;
    ASSERT_TRUE(sim.loadSetups(path, error));
    EXPECT_EQ(sim.setupLine(20), "l20");
    std::remove(path.c_str());
}

TEST(MeterSimSetupFile, FailuresAreReportedAndLeaveTheOldFile) {
    MeterSim sim;
    std::string error;
    EXPECT_FALSE(sim.loadSetups("/nonexistent/dir/setups", error));
    EXPECT_NE(error.find("/nonexistent/dir/setups"), std::string::npos);
    // Cleared so that the last check sees a message from saveSetups() and not the one left by
    // loadSetups().
    error.clear();
    EXPECT_FALSE(sim.saveSetups("/nonexistent/dir/setups", error));
    EXPECT_FALSE(error.empty());
}

// --- control commands ------------------------------------------------------------------

TEST(SimControl, CommandsSetWhatTheySay) {
    MeterSim sim;
    // Every command runs at time 0, and the settings pile up on one meter through the whole test.
    auto run = [&](std::string_view line) { return vrx::applySimControl(sim, line, 0); };
    EXPECT_TRUE(run("silent on").ok);
    EXPECT_TRUE(sim.faults().silent);
    EXPECT_TRUE(run("silent off").ok);
    EXPECT_FALSE(sim.faults().silent);
    EXPECT_TRUE(run("nosensor on").ok);
    EXPECT_TRUE(sim.faults().noSensor);
    EXPECT_TRUE(run("setup error").ok);
    EXPECT_EQ(sim.faults().setup, MeterSim::SetupFault::errSetup);
    EXPECT_TRUE(run("setup silent").ok);
    EXPECT_EQ(sim.faults().setup, MeterSim::SetupFault::silent);
    EXPECT_TRUE(run("late 700").ok);
    EXPECT_EQ(sim.faults().lateMs, 700);
    EXPECT_TRUE(run("noise 12").ok);
    EXPECT_EQ(sim.faults().noiseBytes, 12);
    EXPECT_TRUE(run("fwd 20").ok);
    EXPECT_DOUBLE_EQ(sim.readingsAt(99999).first, 20.0);
    EXPECT_DOUBLE_EQ(sim.readingsAt(99999).second, 0.3);  // reflected 1.5 % with it
    EXPECT_TRUE(run("fwd 12.5").ok);
    // Must follow the fwd command, which sets a reflected power of its own; rfl then replaces that
    // one value.
    EXPECT_TRUE(run("rfl 0.25").ok);
    EXPECT_EQ(sim.readingsAt(99999), std::make_pair(12.5, 0.25));
    EXPECT_TRUE(run("readings vary").ok);
    EXPECT_FALSE(sim.readingsFixed());
    // The value is the rest of the line, blank included.
    EXPECT_TRUE(run("config DynRange 40 dB").ok);
    EXPECT_EQ(sim.config("DynRange"), "40 dB");
    EXPECT_TRUE(run("unconfig DynRange").ok);
    EXPECT_FALSE(sim.config("DynRange"));
    EXPECT_TRUE(run("inject ERRsensor\\r\\n\\x00\\xff").ok);
    // The earlier "late 700" and "noise 12" are still in force, yet the injected bytes are due at
    // 0 with nothing before them: these faults apply to replies, not to injection. The length 13
    // is 9 letters, CR, LF, NUL and 0xFF.
    EXPECT_EQ(sim.takeDue(0), std::string("ERRsensor\r\n\0\xFF", 13));
}

TEST(SimControl, BadCommandsChangeNothing) {
    MeterSim sim;
    // Covers an empty line, unknown words, a negative and a non-numeric delay, missing arguments,
    // a decimal comma, an unknown escape and a hex escape with one digit. Each must fail with a
    // message.
    for (const char* line : {"", "silent maybe", "late -1", "late x", "noise", "fwd 1,5", "setup sometimes",
                             "inject \\q", "inject \\x4", "config", "frobnicate"}) {
        const auto r = vrx::applySimControl(sim, line, 0);
        EXPECT_FALSE(r.ok) << line;
        EXPECT_FALSE(r.message.empty()) << line;
    }
    EXPECT_FALSE(sim.faults().silent);
    EXPECT_EQ(sim.faults().lateMs, 0);
    EXPECT_FALSE(sim.hasOutput());
}

TEST(SimControl, EscapedBytesReadBackAsThemselves) {
    EXPECT_EQ(vrx::escapeBytes("D 1.0000,2.0000\r"), "D 1.0000,2.0000\\r");
    EXPECT_EQ(vrx::escapeBytes(std::string("\\\t\n\x00\x7f\xff", 6)), "\\\\\\t\\n\\x00\\x7F\\xFF");
    // All 256 byte values go through both functions, so an escape that one writes and the other
    // can't read would show up.
    std::string every;
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
    std::string back;
    ASSERT_TRUE(vrx::unescapeBytes(vrx::escapeBytes(every), back));
    EXPECT_EQ(back, every);
}

// --- the server on a pseudo-terminal ----------------------------------------------------

namespace {

// Reads from fd until want bytes came or 5 s passed (a bound, not a timing check).
std::string readSome(int fd, std::size_t want) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
int openSlave(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace

class PtyServerTest : public ::testing::TestWithParam<bool> {};

TEST_P(PtyServerTest, ServesTheMeterInRawMode) {
    vrx::PtyServer server(vrx::PtyServer::Options{GetParam()});
    std::string error;
    ASSERT_TRUE(server.open(error)) << error;
    server.withSim([](MeterSim& m) { m.setReadings(1, 2); });
    std::mutex linesMutex;
    std::vector<std::string> lines;
    // Set before start() so that no line is missed. The mutex guards the list because the handler
    // can run while the test's own thread is busy elsewhere.
    server.setLineSentHandler([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.emplace_back(line);
    });
    server.start();
    const int fd = openSlave(server.slavePath());
    ASSERT_GE(fd, 0);
    // Raw from the start: no echo of what we write, CR LF arrives as sent.
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    ASSERT_EQ(::write(fd, "D", 1), 1);
    const std::string data = "D 1.0000,2.0000\r\n";
    EXPECT_EQ(readSome(fd, data.size()), data);
    ASSERT_EQ(::write(fd, "SGET,2\r", 7), 7);
    const std::string fetch = "SGET,2," + MeterSim::defaultSetupLine(2) + "\r";
    EXPECT_EQ(readSome(fd, fetch.size()), fetch);
    EXPECT_EQ(server.withSim([](MeterSim& m) { return m.receivedLog(); }), "DSGET,2\r");
    // A line is what came since the last LF: the fetch reply ends with CR alone.
    ASSERT_EQ(::write(fd, "C", 1), 1);
    const std::string config = "CfwdFullScale=100\r\n";
    // Waits for the first configuration line alone. More of the reply may arrive with it, so just
    // the beginning is compared.
    EXPECT_EQ(readSome(fd, config.size()).substr(0, config.size()), config);
    server.stop();
    ::close(fd);
    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "D 1.0000,2.0000\r");
    // The fetch reply had no LF, so it is reported joined to the first configuration line that
    // follows. The LF itself is left out and the CR kept.
    EXPECT_EQ(lines[1], fetch + "CfwdFullScale=100\r");
}

INSTANTIATE_TEST_SUITE_P(PacedAndUnpaced, PtyServerTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Paced" : "Unpaced"; });

TEST(PtyServer, ClientMayCloseAndReopenAndUnplugRemovesTheDevice) {
    vrx::PtyServer server(vrx::PtyServer::Options{false});
    std::string error;
    ASSERT_TRUE(server.open(error)) << error;
    server.start();
    // Kept in a variable because slavePath() is empty after unplug(), and the old path is needed
    // to check that the device has gone.
    const std::string path = server.slavePath();
    for (int round = 0; round < 2; ++round) {
        const int fd = openSlave(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "I", 1), 1);
        EXPECT_EQ(readSome(fd, 24), "4689 VRX simulator 1.0\r\n") << "round " << round;
        ::close(fd);
    }

    // Held open across unplug() to see what a connected client experiences.
    const int fd = openSlave(path);
    ASSERT_GE(fd, 0);
    server.unplug();
    EXPECT_FALSE(server.isPlugged());
    EXPECT_EQ(server.slavePath(), "");
    struct stat st {};
    EXPECT_NE(::stat(path.c_str(), &st), 0);  // the device node went with the master
    char c;
    EXPECT_LE(::read(fd, &c, 1), 0);  // the other side vanished: end of file or EIO
    ::close(fd);

    ASSERT_TRUE(server.replug(error)) << error;
    // Asks for the path again, since the device made by replug() may have another name.
    const int fd2 = openSlave(server.slavePath());
    ASSERT_GE(fd2, 0);
    ASSERT_EQ(::write(fd2, "I", 1), 1);
    EXPECT_EQ(readSome(fd2, 24), "4689 VRX simulator 1.0\r\n");
    ::close(fd2);
}

TEST(PtyServer, RepliesMeantForNoOneAreNotLeftForTheNextClient) {
    vrx::PtyServer server(vrx::PtyServer::Options{false});
    std::string error;
    ASSERT_TRUE(server.open(error)) << error;
    server.start();
    int fd = openSlave(server.slavePath());
    ASSERT_GE(fd, 0);
    server.withSim([](MeterSim& m) { m.faults().lateMs = 300; });
    ASSERT_EQ(::write(fd, "I", 1), 1);
    // Wait until the command was taken, then leave before the late reply.
    for (int i = 0; i < 500 && server.withSim([](MeterSim& m) { return m.receivedLog(); }).empty(); ++i)
        ::usleep(10'000);
    ::close(fd);
    server.withSim([](MeterSim& m) { m.faults().lateMs = 0; });
    // The server must notice that the client left before the device is opened again; otherwise the
    // two clients would look like one.
    for (int i = 0; i < 500 && server.clientConnected(); ++i) ::usleep(10'000);

    fd = openSlave(server.slavePath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "D", 1), 1);
    // A leftover identification would begin with '4'. If nothing arrives, index 0 of the empty
    // string is a NUL, so the check fails in an orderly way.
    EXPECT_EQ(readSome(fd, 1)[0], 'D');
    ::close(fd);
}

// With no one on the slave side the master polls readable and reads give EIO without end;
// the loop must sleep between looks, before the first client and after one has left.
TEST(PtyServer, SleepsWhileNoOneHasTheDeviceOpen) {
    vrx::PtyServer server(vrx::PtyServer::Options{false});
    std::string error;
    ASSERT_TRUE(server.open(error)) << error;
    server.start();
    // Counts how often the server's loop woke during the given time, as a difference, so earlier
    // activity doesn't matter.
    auto wakeupsOver = [&](int ms) {
        const auto before = server.wakeups();
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        return server.wakeups() - before;
    };
    EXPECT_LT(wakeupsOver(300), 1000u);  // a 20 ms re-check gives about 15; a spin, 100000s

    const int fd = openSlave(server.slavePath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "I", 1), 1);
    ASSERT_EQ(readSome(fd, 24), "4689 VRX simulator 1.0\r\n");
    ::close(fd);
    // Allows up to 5 s for the server to see the client leave, so that the second count measures
    // the idle state and not the departure.
    for (int i = 0; i < 500 && server.clientConnected(); ++i) ::usleep(10'000);
    EXPECT_FALSE(server.clientConnected());
    EXPECT_LT(wakeupsOver(300), 1000u);
}
