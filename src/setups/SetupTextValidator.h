// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a setup text or password entry accepts as it is typed or pasted:
// - Latin-1 only: texts and passwords travel to the meter and into setup files as 8-bit
//   Latin-1, and a character outside it would be stored as '?', so that two different
//   passwords could lock as the same one;
// - no control characters (codes below 32, and 127): the text travels inside a command to
//   the meter, which a CR would end early, and a line holding one is refused when read.

#include <QValidator>

namespace vrx {

class SetupTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    // True when every character of the text may stand in a setup text.
    static bool acceptable(const QString& text);
};

}  // namespace vrx
