// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The Monitor's log reader over an arbitrary file, read in slices of a size taken from the
// input: never crashes or hangs, keeps its counts consistent, and every record it keeps
// points at the start of a line of the file.
#include "monitor/LogReader.h"
#include "monitor/TrendData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vrx_fuzz_log_file_" + std::to_string(::getpid()) + ".log";
    if (size < 1) return 0;
    // The first byte: the slice size and which regional settings read the file.
    const std::size_t slice = 1 + data[0] % 64;
    vrx::RegionalSettings regional;
    if (data[0] & 0x80) {
        regional.decimalSeparator = ",";
        regional.shortDateFormat = "dd.MM.yyyy";
        regional.longTimeFormat = "HH:mm:ss";
    }
    ++data;
    --size;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    vrx::TrendData trend(512);
    vrx::LogFileLoader loader(path, regional, trend);
    if (!loader.open()) std::abort();
    std::size_t steps = 0;
    while (loader.step(slice))
        if (++steps > size + 2) std::abort();
    if (loader.verdict() == vrx::LogFileLoader::Verdict::reading) std::abort();
    if (loader.records() + loader.skipped() > loader.lines()) std::abort();
    if (loader.skipped() > 0 && (loader.firstSkippedLine() == 0 || loader.firstSkippedLine() > loader.lines()))
        std::abort();
    for (std::uint64_t offset : loader.lineStarts()) {
        if (offset == vrx::LogFileLoader::noLine) continue;
        if (offset >= size || (offset > 0 && data[offset - 1] != '\n')) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
