// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setup line: the 12 fields of one setup separated by commas, as stored in a setup file
// line, and the numbered setup line (setup number, ",", setup line) that the store command
// carries to the meter and the fetch reply brings back.
//
// All text here is 8-bit and passes unchanged: no character set conversion anywhere.
// Numbers always use the period, whatever the process locale.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/WireText.h"
#include "setups/SetupRecord.h"

namespace vrx {

// A numbered setup line longer than this is ignored as a whole.
constexpr std::size_t setupLineMaxLength = 255;
// unquoteField never produces more than this many characters.
constexpr std::size_t setupTextMaxLength = 57;

// Position of each field in a setup line (0-based). For the numeric fields and for the
// fields 0 to 10 this is also the editor's grid column; the password sits in column 12.
enum SetupField : int {
    fieldName = 0,
    fieldProtect = 1,
    fieldCableLoss = 2,
    fieldAttenuatorLoss = 3,
    fieldConnectorLoss = 4,
    fieldCouplerOffset = 5,
    fieldFreqRange = 6,
    fieldSensorType = 7,
    fieldElementTypes = 8,
    fieldFwdScale = 9,
    fieldComments = 10,
    fieldPassword = 11,
};

// Control characters (codes below 32, and 127) stand in no text of a setup: the text travels
// inside a command to the meter, which a CR would end early.
constexpr bool isSetupControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A numeric field that is not a number (or that a line cut short never reached), or a text
// field that holds a control character.
struct SetupConversionError {
    int field = 0;     // SetupField of the offending field
    std::string text;  // a number's raw text as it stood in the line, a text field's text
                       // (8-bit, may be empty); always empty for the password

    bool operator==(const SetupConversionError&) const = default;
};

struct SetupDecodeResult {
    enum class Status {
        decoded,          // record holds the setup; every field but an empty number has a value
        ignored,          // the text is longer than setupLineMaxLength: nothing decoded
        conversionError,  // error names the first field that is no number or holds a
                          // control character
    };
    Status status = Status::decoded;
    TSetupRecord record;         // only meaningful when decoded
    SetupConversionError error;  // only meaningful when conversionError

    bool decoded() const { return status == Status::decoded; }
    bool ignored() const { return status == Status::ignored; }
    bool failed() const { return status == Status::conversionError; }
};

// Record to setup line: 12 fields, 11 commas, no line end. Never fails.
// - text fields through quoteField; protect as "Y" or "N";
// - numbers through formatSetupNumber;
// - a field with no value is written as nothing (a record with no values is 11 commas).
std::string encodeSetupLine(const TSetupRecord& record);

// Numbered setup line to record. Field 0 (the setup number) is skipped unchecked.
// - text longer than setupLineMaxLength characters: ignored;
// - up to 13 fields are split off (see the splitter rules in SetupLine.cpp); missing
//   fields are empty, text after the 13th field is dropped;
// - text fields through unquoteField; a text holding a control character (codes below 32,
//   and 127) is a conversion error naming the field; protect is set when its raw text
//   begins with a capital "Y";
// - numbers through parseSetupNumber; an empty number field holds no value, so every line
//   encodeSetupLine writes reads back; a number field the line does not reach, or one
//   that fails, is a conversion error naming the field and its raw text.
// Decoding stops at the first field, in line order, that fails.
SetupDecodeResult decodeSetupLine(std::string_view text);

// The payload for storing setup n: n in decimal, ",", then the setup line.
std::string numberedSetupLine(int n, std::string_view setupLine);

// Text field to its quoted form. Without a double quote in the text: the text between
// double quotes, any length. With one: each double quote doubled, characters taken while
// the content written so far is shorter than 56, so long texts keep 56 or 57 characters
// between the quotes and the rest is dropped.
std::string quoteField(std::string_view text);

// Raw field text to the text: a double quote is dropped and the character after it kept
// as it is (so a doubled quote gives one); a quote at the very end is dropped. At most
// setupTextMaxLength characters are produced.
std::string unquoteField(std::string_view raw);

// A setup number as written in a line: the shortest text that gives the value rounded to
// 15 significant digits, "." as the point, no grouping, no trailing zeros or point, "-"
// for negatives, and "0" for both zeros. Plain decimal for magnitudes from 1e-5 up to
// below 1e15 (every value the editor keeps); outside that an exponent: 1e-06, 1.5e+20.
// A value that is not finite has no text the meter or the decoder accepts and is written
// as the empty text (an empty field). The few doubles above 1.79769313486231e308 (which
// would round to a number beyond any double) are written as that number, so every text
// written reads back.
std::string formatSetupNumber(double value);

// Parses a number field exactly as it stands (no blanks trimmed), with the decimal grammar
// of base/WireText.h: false for anything else, for the empty text, for "inf"/"nan"/hex forms
// and for a value beyond the largest double (1e400); a value below the smallest (1e-400) is
// zero. Locale-independent.
inline bool parseSetupNumber(std::string_view text, double& value) { return parseDecimal(text, value); }

// The message text (UTF-8) naming the offending text of a conversion error and its column
// heading, for the editor to show when a fetched or read line holds a non-number or a
// control character:
// 'abc' is not a valid number (Cable Loss)
// 'TX?1' holds a control character (Name)
// A password's text is never shown: "A password holds a control character".
std::string setupConversionMessage(const SetupConversionError& error);
// Its caption: "Conversion Error".
extern const char* const setupConversionCaption;

}  // namespace vrx
