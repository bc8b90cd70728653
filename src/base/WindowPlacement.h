// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a window opens: inside the screen's available area (no edge off-screen on a small
// screen), beside the panel where there is room for it, over it only where there is not.

namespace vrx {

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const WindowRect&) const = default;
};

// A window of up to `wantWidth` x `wantHeight` (frame included) opening by `panel` (the main
// window's frame) on a screen whose available area is `screen`: to the right of the panel,
// else to its left, narrowed to the room there down to `minWidth`; where neither side has
// that much, as large as wanted within the screen, to the right of the screen. Top aligned
// with the panel's as far as the height allows. Always inside `screen`.
WindowRect placeBeside(const WindowRect& screen, const WindowRect& panel, int wantWidth, int wantHeight, int minWidth,
                       int gap = 8);

// `window` moved, and shrunk where it must be, to lie inside `screen` (a geometry kept from a
// run on a larger screen).
WindowRect fitInto(const WindowRect& screen, const WindowRect& window);

}  // namespace vrx
