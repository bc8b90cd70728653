// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window opens: inside the screen, beside the panel where there is room.
#include <gtest/gtest.h>

#include "base/WindowPlacement.h"

namespace vrx {
namespace {

// minW is the narrowest width still accepted beside the panel; with less room on both sides the
// window goes over the panel instead.
struct PlaceCase {
    const char* what;
    WindowRect screen, panel;
    int wantW, wantH, minW;
    WindowRect expected;
};

TEST(WindowPlacement, BesideThePanelAndInsideTheScreen) {
    // The main window's frame at 17, 28, about 421 x 480.
    const WindowRect panel{17, 28, 421, 480};
    // The expected x leaves 8 pixels between window and panel: 17 + 421 + 8 = 446 on the right,
    // 1480 - 8 - 1200 = 272 on the left. At 1280 wide, 1280 - 446 = 834 remains, which is at least
    // 820, so the width shrinks; at 1024 only 578 remains.
    const PlaceCase cases[] = {
        {"1920 x 1080: the whole size to the right", {0, 0, 1920, 1040}, panel, 1200, 720, 820, {446, 28, 1200, 720}},
        {"1280 x 1024: narrowed to the room on the right, bottom on screen",
         {0, 0, 1280, 1024},
         panel,
         1200,
         720,
         820,
         {446, 28, 834, 720}},
        {"1024 x 768: no room on either side, over the panel, within the screen",
         {0, 0, 1024, 768},
         panel,
         1200,
         720,
         820,
         {0, 28, 1024, 720}},
        {"800 x 600 (less than wanted high): as high as the screen",
         {0, 0, 800, 560},
         panel,
         1200,
         720,
         820,
         {0, 0, 800, 560}},
        {"panel at the right edge: to its left",
         {0, 0, 1920, 1040},
         {1480, 100, 421, 480},
         1200,
         720,
         820,
         {272, 100, 1200, 720}},
        {"panel low on the screen: moved up so the bottom shows",
         {0, 0, 1920, 1040},
         {17, 700, 421, 480},
         1200,
         720,
         820,
         {446, 320, 1200, 720}},
        {"a second screen to the right, taskbar at the top",
         {1920, 40, 1920, 1040},
         {1940, 60, 421, 480},
         1200,
         720,
         820,
         {2369, 60, 1200, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowRect r = placeBeside(c.screen, c.panel, c.wantW, c.wantH, c.minW);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        // These bounds also catch a table row whose expected rectangle itself leaves the screen.
        // Touching an edge is allowed, as in 446 + 834 = 1280.
        EXPECT_GE(r.x, c.screen.x);
        EXPECT_GE(r.y, c.screen.y);
        EXPECT_LE(r.right(), c.screen.right());
        EXPECT_LE(r.bottom(), c.screen.bottom());
    }
}

TEST(WindowPlacement, AGeometryFromALargerScreenIsBroughtInside) {
    const WindowRect screen{0, 0, 1280, 1024};
    EXPECT_EQ(fitInto(screen, {100, 100, 600, 400}), (WindowRect{100, 100, 600, 400}));
    // The size fits, so only the position moves: 1280 - 1200 = 80 and 1024 - 720 = 304.
    EXPECT_EQ(fitInto(screen, {1500, 900, 1200, 720}), (WindowRect{80, 304, 1200, 720}));
    // Larger than the screen both ways: the size is cut to the screen's, which leaves 0, 0 as the
    // only position.
    EXPECT_EQ(fitInto(screen, {-50, -20, 1900, 1100}), (WindowRect{0, 0, 1280, 1024}));
}

}  // namespace
}  // namespace vrx
