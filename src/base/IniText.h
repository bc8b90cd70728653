// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a settings file reads as INI text at all: UTF-8 without NUL bytes, and every line
// blank, a comment (";" or "#"), a "[group]" or a "key=value". Qt's own reader takes almost
// anything and keeps what it can; a file that fails this check was damaged (cut short,
// overwritten, not a settings file) and none of it is to be trusted.

#include <string_view>

namespace vrx {

bool isWholeIniText(std::string_view text);

}  // namespace vrx
