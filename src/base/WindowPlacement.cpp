// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/WindowPlacement.h"

#include <algorithm>

namespace vrx {

// Computes window rectangles in integer screen coordinates. placeBeside chooses a side and a
// width, then passes its result through fitInto, which shrinks before it moves: the position
// limits depend on the final size, and on a non-empty screen that order keeps each upper limit
// from falling below its lower one, as std::clamp requires.
WindowRect fitInto(const WindowRect& screen, const WindowRect& window) {
    WindowRect r = window;
    r.width = std::clamp(r.width, 1, std::max(1, screen.width));
    r.height = std::clamp(r.height, 1, std::max(1, screen.height));
    r.x = std::clamp(r.x, screen.x, screen.right() - r.width);
    r.y = std::clamp(r.y, screen.y, screen.bottom() - r.height);
    return r;
}

WindowRect placeBeside(const WindowRect& screen, const WindowRect& panel, int wantWidth, int wantHeight, int minWidth,
                       int gap) {
    WindowRect r;
    r.height = std::min(wantHeight, screen.height);
    r.y = panel.y;
    const int roomRight = screen.right() - (panel.right() + gap);
    const int roomLeft = panel.x - gap - screen.x;
    const int want = std::min(wantWidth, screen.width);
    const int floor = std::min(minWidth, want);
    // With the screen's right edge at 1000, the panel's at 600 and a gap of 8, roomRight is 392: a
    // wanted 500 with minimum 300 opens 392 wide at x 608.
    if (roomRight >= floor) {
        r.width = std::min(want, roomRight);
        r.x = panel.right() + gap;
    } else if (roomLeft >= floor) {
        r.width = std::min(want, roomLeft);
        r.x = panel.x - gap - r.width;
    } else {
        // Over the panel, but as far from it as the screen allows.
        r.width = want;
        r.x = screen.right() - r.width;
    }
    return fitInto(screen, r);
}

}  // namespace vrx
