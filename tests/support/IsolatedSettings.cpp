// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program: each process (each test case under CTest) keeps its
// settings in a folder of its own, made before main() and removed at exit, so no test reads
// what another one, or the user of this machine, saved.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct IsolatedSettings {
    std::string folder;
    IsolatedSettings() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vrx-test-config-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            folder = pattern;
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
    }
    ~IsolatedSettings() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const IsolatedSettings isolatedSettings;

}  // namespace
