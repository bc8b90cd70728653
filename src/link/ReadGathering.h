// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gathers the bytes of one reply before the link sees them. A line that delivers a reply in
// pieces (a pseudo-terminal fed byte by byte, a UART without a FIFO) would otherwise wake the
// program once per piece: about 20 times for a data reply. The serial adapter stops listening
// after the first bytes of a reply and reads again when the reply should be complete, from
// the length the last packet with the same first byte had at the line's rate; if it is not
// complete by then, it looks again every checkMs until it is. A reply of the length last seen
// thus costs two wake-ups (its first bytes, its end) and reaches the link within a fraction of
// a millisecond of its last byte; one that is longer costs a few checkMs more, one shorter
// waits for the bytes it lacks (a byte is about a millisecond at 9600 baud).
//
// Plain logic on a clock in milliseconds; the adapter does the reading.

#include <array>
#include <cstdint>
#include <optional>

namespace vrx {

class ReadGathering {
public:
    // Looking again while a packet is still incomplete.
    static constexpr double checkMs = 2.0;
    // Never wait longer than this for the rest of a packet at once: a reply far shorter than
    // the one before it is still read this soon after it ended.
    static constexpr double longestWaitMs = 40.0;
    // A byte's time at 9600 baud, 8N1: ten bits.
    static constexpr double byteMs9600 = 10.0 * 1000.0 / 9600.0;

    explicit ReadGathering(double byteMs = byteMs9600) : byteMs_(byteMs) {}

    // The first bytes of a burst are waiting at `now` (`count` of them, the first `first`),
    // none read yet. Returns when to read them and what followed.
    double started(double now, unsigned char first, std::size_t count);
    // What was waiting has been read at `now` (`count` bytes) and framed; `complete` when the
    // framer holds no unfinished packet afterwards. Returns when to read again, or nothing:
    // the burst is over and the adapter listens for the next one.
    std::optional<double> read(double now, std::size_t count, bool complete);
    // The port was closed or flushed: no burst is being gathered.
    void reset() { gathering_ = false; }

    bool gathering() const { return gathering_; }

private:
    double byteMs_;
    bool gathering_ = false;
    unsigned char first_ = 0;
    std::size_t bytes_ = 0;  // read so far in this burst
    // The length of the last packet per first byte (0: none seen yet).
    std::array<std::size_t, 256> lastLength_{};
};

}  // namespace vrx
