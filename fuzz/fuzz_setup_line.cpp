// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// decodeSetupLine over arbitrary bytes: never crashes, never reads past its input, and a
// decoded record keeps the line format's limits and survives encoding and decoding again.
#include "setups/SetupLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vrx::SetupDecodeResult r = vrx::decodeSetupLine(text);
    if (size > vrx::setupLineMaxLength && !r.ignored()) std::abort();
    if (!r.decoded()) return 0;

    const vrx::TSetupRecord& rec = r.record;
    for (const auto* f :
         {&rec.name, &rec.freqRange, &rec.sensorType, &rec.elementTypes, &rec.comments, &rec.password}) {
        if (!f->has_value() || (*f)->size() > vrx::setupTextMaxLength) std::abort();
    }
    // What was decoded can be written and read back: the result decodes again (unless the
    // line grew past the limit through doubled quotes) with the same protect flag.
    const std::string again = vrx::numberedSetupLine(1, vrx::encodeSetupLine(rec));
    const vrx::SetupDecodeResult r2 = vrx::decodeSetupLine(again);
    if (r2.failed()) std::abort();
    if (r2.decoded() && r2.record.protect != rec.protect) std::abort();
    return 0;
}
