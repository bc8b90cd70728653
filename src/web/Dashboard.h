// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dashboard's own files, built into the program. The chart library is not among them:
// it is the system's (Debian's libjs-dygraphs), read from where its package installs it.

#include <optional>
#include <string_view>

namespace vrx::web {

struct Asset {
    std::string_view contentType;
    std::string_view body;
};

// The page of "/" and "/meter/NAME" (its script tells them apart by the address).
Asset dashboardPage();
// "dashboard.js", "dashboard.css"; none for any other name.
std::optional<Asset> dashboardAsset(std::string_view name);

// The chart library's files, by the names the page asks for, and where they are installed.
inline constexpr std::string_view chartLibraryDir = "/usr/share/javascript/dygraphs";
inline constexpr std::string_view chartLibraryFiles[] = {"dygraph.min.js", "dygraph.min.css"};
std::string_view contentTypeOf(std::string_view fileName);

}  // namespace vrx::web
