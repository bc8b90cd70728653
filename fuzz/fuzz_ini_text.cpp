// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file check over any bytes: never crashes; isWholeIniText holds exactly when
// firstIniFault finds nothing; a fault names a line of the text (from 1) and a reason that
// quotes none of its bytes (it is shown to the user as it is); visibleText leaves no control
// byte; firstRepeatedIniKey names a key that stands in the text.
#include "base/IniText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<vrx::IniFault> fault = vrx::firstIniFault(text);
    if (vrx::isWholeIniText(text) == fault.has_value()) std::abort();
    if (fault) {
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        if (fault->line < 1 || fault->line > lines || fault->reason.empty()) std::abort();
        for (unsigned char c : fault->reason)
            if (c < 0x20 || c >= 0x7f) std::abort();
    }
    for (unsigned char c : vrx::visibleText(text))
        if (c < 0x20 || c == 0x7f) std::abort();
    const std::size_t bracket = text.find(']');
    const std::string_view group = bracket == std::string_view::npos || text.empty() || text[0] != '['
                                       ? std::string_view("General")
                                       : text.substr(1, bracket - 1);
    const std::string key = vrx::firstRepeatedIniKey(text, group);
    if (!key.empty() && text.find(key) == std::string_view::npos) std::abort();
    return 0;
}
