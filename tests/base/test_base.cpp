// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Messages.h"
#include "base/MeterState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The sink in place before is put back while `seen` still exists, because the lambda holds a
// reference to it; the message shown afterwards must leave the count at one.
TEST(Messages, ReachTheInstalledSinkAndRestoreThePreviousOne) {
    std::vector<std::pair<std::string, std::string>> seen;
    auto previous = vrx::setMessageSink([&](const std::string& t, const std::string& c) { seen.emplace_back(t, c); });
    vrx::showMessage("Error setting COM Port!  Please select a different port.", "Error");
    vrx::setMessageSink(previous);
    vrx::showMessage("dropped", "nobody");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "Error setting COM Port!  Please select a different port.");
    EXPECT_EQ(seen[0].second, "Error");
}

TEST(Messages, Latin1BytesBecomeUtf8) {
    // Code points from 0x80 up take two bytes: 0xFF splits into 0xC3 (top two bits) and 0xBF (low
    // six).
    EXPECT_EQ(vrx::latin1ToUtf8(std::string("a\xB5\xFF", 3)), "a\xC2\xB5\xC3\xBF");
}

TEST(MeterState, FloorsUseTheFullScalesOfTheMomentAndStartAtZero) {
    vrx::MeterState s;
    s.setDynRange(30);  // before any full scale: floors 0
    EXPECT_EQ(s.fwdFloor, 0.0);
    s.fwdFullScale = 100.0f;
    s.rflFullScale = 10.0f;
    // Assigning a full scale leaves the floors stale until setDynRange runs again.
    EXPECT_EQ(s.fwdFloor, 0.0);
    s.setDynRange(30);
    // 30 dB is a power ratio of 1000, so 100 gives 0.1 and 10 gives 0.01.
    EXPECT_NEAR(s.fwdFloor, 0.1, 1e-12);
    EXPECT_NEAR(s.rflFloor, 0.01, 1e-12);
    s.setDynRange(0);
    EXPECT_EQ(s.fwdFloor, 100.0);
}

}  // namespace
