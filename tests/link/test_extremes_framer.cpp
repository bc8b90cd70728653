// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The framer's memory under streams no meter sends: megabytes inside one packet, or
// without any start string at all. What it holds stays bounded, and the next good reply
// after the flood comes through.

#include "link/Framer.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <random>
#include <string>
#include <vector>

namespace vrx {
namespace {

std::size_t heapInUse() { return mallinfo2().uordblks; }

struct Flood {
    const char* name;
    std::string head;  // what comes before the flood
    bool anyByte;      // flood of any byte but LF and CR, or of bytes that start nothing
};

class FramerFlood : public ::testing::TestWithParam<Flood> {};

TEST_P(FramerFlood, MemoryStaysBoundedAndTheNextReplyComesThrough) {
    const Flood& f = GetParam();
    std::vector<std::pair<Detector, std::string>> packets;
    Framer framer([] { return std::int64_t{0}; });
    framer.setPacketHandler([&](Detector d, const std::string& text) { packets.emplace_back(d, text); });

    std::mt19937 rng(11);
    std::string chunk(4096, 'x');
    const std::size_t before = heapInUse();
    std::size_t peak = 0;
    framer.accept(f.head);
    for (int i = 0; i < 4 * 1024; ++i) {  // 16 MiB
        if (f.anyByte)
            for (char& c : chunk) {
                c = static_cast<char>(rng() % 256);
                if (c == '\n' || c == '\r') c = 'x';
            }
        framer.accept(chunk);
        if (i % 256 == 0) peak = std::max(peak, heapInUse());
    }
    peak = std::max(peak, heapInUse());
    // The body limit is 64 KiB; allow for the allocator.
    EXPECT_LT(peak - std::min(peak, before), std::size_t{1} << 20) << f.name << ": bytes of heap grown";

    // The flooded packet (if any) ends at the first end string and is dropped whole; the
    // reply after it is delivered.
    framer.accept("\r\nD 1.5,0.5\r\n");
    ASSERT_FALSE(packets.empty()) << f.name;
    EXPECT_EQ(packets.back().first, Detector::pktData);
    EXPECT_EQ(packets.back().second, " 1.5,0.5");
    for (const auto& p : packets) EXPECT_LE(p.second.size(), maxPacketBody + 8) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Streams, FramerFlood,
                         ::testing::Values(Flood{"inside a data packet", "D", true},
                                           Flood{"inside a setup packet", "S", true},
                                           Flood{"without a start string", "", false},
                                           Flood{"any byte, no packet yet", "", true}),
                         [](const ::testing::TestParamInfo<Flood>& p) {
                             std::string n = p.param.name;
                             for (char& c : n)
                                 if (c == ' ' || c == ',') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace vrx
