// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the meter link's logic on the byte stream of a realistic session, against the
// 960 bytes a second that the line can carry at 9600 baud 8N1.
//
// The stream is what the simulated meter answers to a session of commands: interrogation,
// the configuration, data replies with readings that move, an "ERRsensor" now and then, a
// fetch of all 20 setups with their acknowledgements, and a little line noise. It is fed in
// chunks of the sizes a port hands over: a byte or two at a time at 9600 baud, a few dozen
// from a USB adapter, whole kilobytes from a pseudo-terminal.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "MeterSim.h"
#include "base/MeterState.h"
#include "link/Framer.h"
#include "link/MeterLink.h"
#include "support/FakeLink.h"

namespace {

using vrx::Detector;

// One session of about 60 kB: the meter's replies in the order they come.
std::string sessionStream() {
    vrx::MeterSim meter;
    meter.seedNoise(7);
    std::int64_t now = 0;
    std::string stream;
    auto ask = [&](std::string_view command) {
        meter.receive(command, now);
        now += 500;
        stream += meter.takeDue(now + 10'000);
    };
    ask("I");
    ask("C");
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 60; ++i) ask("D");
        if (round % 10 == 3) {
            meter.faults().noSensor = true;
            ask("D");
            meter.faults().noSensor = false;
        }
        if (round % 8 == 5) {
            meter.injectNoise(12, true, now);
            ask("C");
        }
    }
    for (int n = 1; n <= vrx::MeterSim::setupCount; ++n) ask("SGET," + std::to_string(n) + "\r");
    for (int n = 1; n <= vrx::MeterSim::setupCount; ++n)
        ask("SSTO," + std::to_string(n) + "," + vrx::MeterSim::defaultSetupLine(n) + "\r");
    return stream;
}

const std::string& stream() {
    static const std::string s = sessionStream();
    return s;
}

// Either a Framer or a MeterLink: both take bytes through accept().
template <typename Receiver>
void feed(Receiver& receiver, std::string_view bytes, std::size_t chunk) {
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) receiver.accept(bytes.substr(pos, chunk));
}

// The framer alone: bytes in, packets counted.
void BM_Framer(benchmark::State& state) {
    const auto chunk = static_cast<std::size_t>(state.range(0));
    std::int64_t clock = 0;
    vrx::Framer framer([&] { return clock; });
    std::int64_t packets = 0;
    framer.setPacketHandler([&](Detector, const std::string& text) {
        benchmark::DoNotOptimize(text.data());
        ++packets;
    });
    for (auto _ : state) {
        feed(framer, stream(), chunk);
        ++clock;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream().size()));
    state.counters["packets"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Framer)->Arg(1)->Arg(16)->Arg(4096);

// Framer and protocol together, as the program's MeterLink: every packet goes to its handler,
// which updates the link state and the shared state and writes its commands.
void BM_Protocol(benchmark::State& state) {
    const auto chunk = static_cast<std::size_t>(state.range(0));
    std::int64_t clock = 0;
    vrx::MeterState meter;
    vrx::testing::FakePort port;
    vrx::testing::FakeTimer pollTimer, setupTimer;
    vrx::MeterLink link(meter, port, pollTimer, setupTimer, [&] { return clock; });
    link.protocol().resetLink();
    for (auto _ : state) {
        feed(link, stream(), chunk);
        port.written.clear();
        ++clock;
    }
    benchmark::DoNotOptimize(link.protocol().readings().fwdReading);
    if (meter.commState != vrx::commData && meter.commState != vrx::commNoSensor)
        state.SkipWithError("the stream did not bring the link to the data state");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream().size()));
}
BENCHMARK(BM_Protocol)->Arg(16)->Arg(4096);

// Noise that never completes a packet: the case where every byte is searched by all five
// detectors and none holds the stream.
void BM_FramerNoise(benchmark::State& state) {
    std::string noise;
    std::uint32_t x = 1;
    for (int i = 0; i < 65536; ++i) {
        x = x * 1103515245u + 12345u;
        char c = static_cast<char>((x >> 16) & 0x7F);
        if (c == 'C' || c == 'D' || c == 'd' || c == 'S' || c == 's' || c == '4') c = 'x';
        noise.push_back(c);
    }
    std::int64_t clock = 0;
    vrx::Framer framer([&] { return clock; });
    for (auto _ : state) feed(framer, noise, 4096);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(noise.size()));
}
BENCHMARK(BM_FramerNoise);

}  // namespace

BENCHMARK_MAIN();
