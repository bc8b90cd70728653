// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Messages.h"

#include <utility>

namespace vrx {

namespace {
MessageSink& sinkRef() {
    static MessageSink sink;
    return sink;
}
}  // namespace

void showMessage(const std::string& text, const std::string& caption) {
    // Copy first: a sink may replace itself while its box is open.
    MessageSink sink = sinkRef();
    if (sink) sink(text, caption);
}

MessageSink setMessageSink(MessageSink sink) { return std::exchange(sinkRef(), std::move(sink)); }

std::string latin1ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace vrx
