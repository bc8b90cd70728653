// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text commands that change a MeterSim's settings and faults at run time: vrx-sim reads them
// from its control FIFO and turns its command-line options into them, so both take the same
// words. One command per line, for example "silent on", "late 700", "fwd 12.5",
// "config DynRange 40", "inject ERRsensor\r\n".

#include "MeterSim.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vrx {

struct SimControlResult {
    bool ok = false;
    std::string message;  // what was done, or why not
};

SimControlResult applySimControl(MeterSim& sim, std::string_view line, std::int64_t nowMs);

// The command list, for --help.
const char* simControlHelp();

// "\r", "\n", "\t", "\\" and "\xHH" in text become the bytes they name; false on a bad escape.
bool unescapeBytes(std::string_view text, std::string& bytes);
// The other way: printable ASCII as it is, the rest (and "\") in those escapes.
std::string escapeBytes(std::string_view bytes);

}  // namespace vrx
