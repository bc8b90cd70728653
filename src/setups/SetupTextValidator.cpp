// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupTextValidator.h"

#include "setups/SetupLine.h"

namespace vrx {

bool SetupTextValidator::acceptable(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0xFF || isSetupControlCharacter(static_cast<unsigned char>(c.unicode()))) return false;
    return true;
}

// Never answers Intermediate: one bad character makes the whole edit Invalid, so a line edit keeps
// its former text rather than waiting for a correction.
QValidator::State SetupTextValidator::validate(QString& input, int&) const {
    return acceptable(input) ? Acceptable : Invalid;
}

}  // namespace vrx
