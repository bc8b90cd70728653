// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/Dashboard.h"

namespace vrx::web {

namespace assets {
// Whatever defines these three must give them external linkage, since a const at namespace scope
// is internal by default.
extern const std::string_view dashboard_html;
extern const std::string_view dashboard_js;
extern const std::string_view dashboard_css;
}  // namespace assets

std::string_view contentTypeOf(std::string_view fileName) {
    auto ends = [&](std::string_view ext) {
        // The size is compared first because the subtraction would wrap for a name shorter than
        // ext, and substr would throw.
        return fileName.size() >= ext.size() && fileName.substr(fileName.size() - ext.size()) == ext;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

Asset dashboardPage() { return {contentTypeOf(".html"), assets::dashboard_html}; }

// The name is matched whole and with its case, and never used as a path.
std::optional<Asset> dashboardAsset(std::string_view name) {
    if (name == "dashboard.js") return Asset{contentTypeOf(name), assets::dashboard_js};
    if (name == "dashboard.css") return Asset{contentTypeOf(name), assets::dashboard_css};
    return std::nullopt;
}

}  // namespace vrx::web
