// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Modules.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#ifndef VRX_MODULE_INSTALL_RELDIR
#error "VRX_MODULE_INSTALL_RELDIR must be defined by the build (the module folder relative to bin/)"
#endif

namespace vrx {

namespace {

// Loads shared modules into the running process, at most once per name. The folder of the
// executable comes from the /proc/self/exe link, two places relative to it are tried in order, and
// a success is remembered in a static set. A failure is not remembered, so a later call searches
// again.
std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

bool loadModule(const std::string& name, std::string& error) {
    static std::mutex mutex;
    static std::set<std::string> loaded;
    // Held through dlopen as well, so two threads cannot both load the same module. The mutex is
    // not recursive: code that runs while a module loads must not call loadModule.
    const std::lock_guard lock(mutex);
    if (loaded.count(name)) return true;
    const std::filesystem::path folder = programFolder();
    if (folder.empty()) {
        error = "the program's own folder is not known";
        return false;
    }
    const std::vector<std::filesystem::path> places = {folder / name,
                                                       (folder / VRX_MODULE_INSTALL_RELDIR / name).lexically_normal()};
    for (const std::filesystem::path& path : places) {
        std::error_code ignored;
        // A missing file only moves the search on, without an exception; a file that is found but
        // fails to load ends it.
        if (!std::filesystem::is_regular_file(path, ignored)) continue;
        // Kept for the rest of the run: what it registered points into it.
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            const char* why = dlerror();
            error = path.string() + " cannot be loaded: " + (why ? why : "unknown error");
            return false;
        }
        loaded.insert(name);
        return true;
    }
    error = name + " is not installed (looked in " + places[0].parent_path().string() + " and " +
            places[1].parent_path().string() + ")";
    return false;
}

}  // namespace vrx
