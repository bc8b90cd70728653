// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Folders.h"

#include "base/Messages.h"

#include <filesystem>
#include <system_error>

namespace vrx {

// Looks for a folder first at the picked path itself, then at its parent, and words the miss that
// reportMissingFolder shows.
std::string missingFolderMessage(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path chosen(path);
    if (fs::is_directory(chosen, error)) return {};
    fs::path folder = fs::absolute(chosen, error).parent_path();
    // Making the path absolute needs the working folder; when that fails, the parent is taken from
    // the path as given.
    if (error) folder = chosen.parent_path();
    if (fs::is_directory(folder, error)) return {};
    return "The folder \"" + folder.string() + "\" does not exist.";
}

bool reportMissingFolder(const std::string& path, const std::string& caption) {
    const std::string message = missingFolderMessage(path);
    if (message.empty()) return false;
    showMessage(message, caption);
    return true;
}

}  // namespace vrx
