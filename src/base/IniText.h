// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a settings file reads as INI text at all: UTF-8 without NUL bytes, and every line
// blank, a comment (";" or "#"), a "[group]" or a "key=value". Qt's own reader takes almost
// anything and keeps what it can; a file that fails this check was damaged (cut short,
// overwritten, not a settings file) and none of it is to be trusted.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vrx {

bool isWholeIniText(std::string_view text);

// Where and why a text first fails that check: the line (from 1) and a reason that quotes no
// byte of the text.
struct IniFault {
    std::size_t line = 0;
    std::string reason;
};
std::optional<IniFault> firstIniFault(std::string_view text);

// Text as it may be shown on a terminal: control bytes and DEL as \xNN.
std::string visibleText(std::string_view text);

// The first key given more than once in the group `group` (all its "[group]" parts taken
// together), as it stands there; empty when none is. Qt's reader keeps only the last of them.
std::string firstRepeatedIniKey(std::string_view text, std::string_view group);

}  // namespace vrx
