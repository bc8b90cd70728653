// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// readSetupFile over an arbitrary file: never crashes or hangs, hands rows over in order,
// never more than 20, and reports a failure only for a row it did not hand over.
#include "setups/SetupFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vrx_fuzz_setup_file_" + std::to_string(::getpid()) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    int expected = 0;
    const vrx::SetupReadResult r = vrx::readSetupFile(path, [&](int row, const std::optional<vrx::TSetupRecord>&) {
        if (row != expected || row >= vrx::setupCount) std::abort();
        ++expected;
    });
    if (r.rowsApplied != expected) std::abort();
    if (!r.ok() && r.status != vrx::SetupReadResult::Status::openFailed && r.failedRow != expected) std::abort();
    if (r.ok() && expected != vrx::setupCount) std::abort();
    std::remove(path.c_str());
    return 0;
}
