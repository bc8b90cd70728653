// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the end-to-end fault suite: process CPU time and resident memory (an error storm
// burns a whole core; an unbounded buffer shows as growth), log records, message counts.

#include "SimHarness.h"

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace vrx::e2e {

inline double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// AddressSanitizer holds freed memory in quarantine, so resident memory grows with every
// allocation and says nothing about what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool residentMemoryMeaningful = false;
#else
inline constexpr bool residentMemoryMeaningful = true;
#endif

// Resident set size in KiB, from /proc/self/status.
inline long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

inline int countText(const MessageRecorder& r, const std::string& text) {
    int n = 0;
    for (const auto& m : r.messages()) n += m.text == text;
    return n;
}

inline int countCaption(const MessageRecorder& r, const std::string& caption) {
    int n = 0;
    for (const auto& m : r.messages()) n += m.caption == caption;
    return n;
}

// The CR LF-terminated lines of a file's text; whatever follows the last CR LF is returned
// in `tail` (empty for a file that ends in a complete line).
inline std::vector<std::string> crlfLines(const std::string& text, std::string* tail = nullptr) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (tail) *tail = text.substr(start);
    return lines;
}

inline std::size_t fieldCount(const std::string& record) {
    std::size_t n = 1;
    for (char c : record) n += c == ',';
    return n;
}

}  // namespace vrx::e2e
