// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one fuzz target over its seed corpus and its regression inputs. The target aborts
// on any broken property, so a failing input fails (crashes) this test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputs() {
    std::vector<std::filesystem::path> files;
    for (const char* sub : {"corpus", "regressions"}) {
        const auto dir = std::filesystem::path(VRX_FUZZ_DIR) / sub / VRX_FUZZ_TARGET;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    return files;
}

TEST(FuzzReplay, EverySeedAndRegressionInputPasses) {
    const auto files = inputs();
    ASSERT_FALSE(files.empty()) << "no seeds for " << VRX_FUZZ_TARGET;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace
