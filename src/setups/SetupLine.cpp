// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/Messages.h"

namespace vrx {

namespace {

constexpr std::size_t quotedContentLimit = 56;
constexpr int lineFieldCount = 13;  // the setup number and the 12 setup fields

void appendNumber(std::string& out, const std::optional<double>& value) {
    if (value) out += formatSetupNumber(*value);
}

void appendText(std::string& out, const std::optional<std::string>& text) {
    if (text) out += quoteField(*text);
}

// Cuts a numbered setup line into its raw fields:
// - blanks before a field are skipped;
// - a field opening with a double quote runs to the next single double quote, commas
//   included; a doubled quote stays doubled in the raw text; what follows the closing
//   quote up to the next comma is dropped; without a closing quote it runs to the end;
// - any other field runs to the next comma, quotes in it meaning nothing here;
// - a CR, wherever it stands, ends the field and the line;
// - missing fields are empty, anything after the 13th is dropped.
// `present` counts the fields the line holds (an empty one between two commas included),
// so that a field left empty can be told from one the line never reached; `quoted` marks
// the fields that opened with a double quote.
struct SplitLine {
    std::array<std::string_view, lineFieldCount> fields{};
    std::array<bool, lineFieldCount> quoted{};
    int present = 1;
};

SplitLine splitSetupLine(std::string_view text) {
    SplitLine split;
    auto& fields = split.fields;
    const std::size_t n = text.size();
    std::size_t pos = 0;
    bool lineEnded = false;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        auto& field = fields[index];
        if (lineEnded || pos >= n) break;
        while (pos < n && text[pos] == ' ') ++pos;
        if (pos < n && text[pos] == '"') {
            split.quoted[index] = true;
            const std::size_t start = ++pos;
            std::size_t end = n;
            while (pos < n) {
                const char c = text[pos];
                if (c == '\r') {
                    end = pos;
                    lineEnded = true;
                    break;
                }
                if (c == '"') {
                    if (pos + 1 < n && text[pos + 1] == '"') {
                        pos += 2;
                        continue;
                    }
                    end = pos++;
                    while (pos < n && text[pos] != ',' && text[pos] != '\r') ++pos;
                    break;
                }
                ++pos;
            }
            field = text.substr(start, end - start);
        } else {
            const std::size_t start = pos;
            while (pos < n && text[pos] != ',' && text[pos] != '\r') ++pos;
            field = text.substr(start, pos - start);
        }
        if (lineEnded || pos >= n) break;
        if (text[pos] == '\r') {
            lineEnded = true;
        } else {
            ++pos;  // the comma: another field follows
            if (split.present < lineFieldCount) ++split.present;
        }
    }
    return split;
}

}  // namespace

const char* const setupConversionCaption = "Conversion Error";

std::string quoteField(std::string_view text) {
    std::string out;
    if (text.find('"') == std::string_view::npos) {
        out.reserve(text.size() + 2);
        out += '"';
        out += text;
        out += '"';
        return out;
    }
    out += '"';
    for (char c : text) {
        if (out.size() - 1 >= quotedContentLimit) break;
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string unquoteField(std::string_view raw) {
    std::string out;
    std::size_t i = 0;
    while (i < raw.size() && out.size() < setupTextMaxLength) {
        if (raw[i] == '"') {
            ++i;
            if (i >= raw.size()) break;
        }
        out += raw[i++];
    }
    return out;
}

std::string formatSetupNumber(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0.0) return "0";  // also -0: a minus on zero only confuses
    // Rounded to 15 digits, the doubles nearest the top of the range would give a number no
    // double holds, which no reader could take back: they keep the largest 15-digit one.
    constexpr double largest15 = 1.79769313486231e308;
    if (value > largest15) value = largest15;
    if (value < -largest15) value = -largest15;
    // %.15g's rule: exponent form below 1e-5 and from 1e15 on, trailing zeros removed.
    std::array<char, 32> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
    return std::string(buf.data(), res.ptr);
}

std::string encodeSetupLine(const TSetupRecord& r) {
    std::string out;
    out.reserve(96);
    appendText(out, r.name);
    out += ',';
    if (r.protect) out += *r.protect ? 'Y' : 'N';
    out += ',';
    appendNumber(out, r.cableLoss);
    out += ',';
    appendNumber(out, r.attenuatorLoss);
    out += ',';
    appendNumber(out, r.connectorLoss);
    out += ',';
    appendNumber(out, r.couplerOffset);
    out += ',';
    appendText(out, r.freqRange);
    out += ',';
    appendText(out, r.sensorType);
    out += ',';
    appendText(out, r.elementTypes);
    out += ',';
    appendNumber(out, r.fwdScale);
    out += ',';
    appendText(out, r.comments);
    out += ',';
    appendText(out, r.password);
    return out;
}

SetupDecodeResult decodeSetupLine(std::string_view text) {
    SetupDecodeResult result;
    if (text.size() > setupLineMaxLength) {
        result.status = SetupDecodeResult::Status::ignored;
        return result;
    }
    const SplitLine split = splitSetupLine(text);
    // Field 0 is the setup number: not used.
    auto raw = [&split](int f) { return split.fields[static_cast<std::size_t>(f + 1)]; };
    auto fail = [&result](int f, std::string_view shown) {
        result.status = SetupDecodeResult::Status::conversionError;
        result.error = {f, std::string(shown)};
        result.record = {};
        return false;
    };

    // A number field left empty (nothing but blanks between its commas) holds no value, as
    // the editor writes an empty cell; one the line never reached (a line cut short) or an
    // empty quoted text is no number.
    auto number = [&](int f, std::optional<double>& out) {
        const auto index = static_cast<std::size_t>(f + 1);
        const bool reached = f + 1 < split.present;
        if (reached && !split.quoted[index] && raw(f).empty()) {
            out.reset();
            return true;
        }
        double v = 0.0;
        if (!parseSetupNumber(raw(f), v)) return fail(f, raw(f));
        out = v;
        return true;
    };
    // A text holding a control character would reach the meter as part of a command (a CR
    // would end it early): the line is refused. A password's text is never named.
    auto textField = [&](int f, std::optional<std::string>& out) {
        std::string t = unquoteField(raw(f));
        if (std::any_of(t.begin(), t.end(),
                        [](char c) { return isSetupControlCharacter(static_cast<unsigned char>(c)); }))
            return fail(f, f == fieldPassword ? std::string_view() : std::string_view(t));
        out = std::move(t);
        return true;
    };

    TSetupRecord& r = result.record;
    r.protect = !raw(fieldProtect).empty() && raw(fieldProtect).front() == 'Y';
    const bool ok = textField(fieldName, r.name) && number(fieldCableLoss, r.cableLoss) &&
                    number(fieldAttenuatorLoss, r.attenuatorLoss) && number(fieldConnectorLoss, r.connectorLoss) &&
                    number(fieldCouplerOffset, r.couplerOffset) && textField(fieldFreqRange, r.freqRange) &&
                    textField(fieldSensorType, r.sensorType) && textField(fieldElementTypes, r.elementTypes) &&
                    number(fieldFwdScale, r.fwdScale) && textField(fieldComments, r.comments) &&
                    textField(fieldPassword, r.password);
    (void)ok;  // on failure, fail() has set the result
    return result;
}

std::string numberedSetupLine(int n, std::string_view setupLine) {
    std::array<char, 16> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), n);
    std::string out(buf.data(), res.ptr);
    out += ',';
    out += setupLine;
    return out;
}

std::string setupConversionMessage(const SetupConversionError& error) {
    const char* heading = "";
    bool text = true;
    switch (error.field) {
        case fieldName: heading = "Name"; break;
        case fieldCableLoss:
            heading = "Cable Loss";
            text = false;
            break;
        case fieldAttenuatorLoss:
            heading = "Attenuator Loss";
            text = false;
            break;
        case fieldConnectorLoss:
            heading = "Connector Loss";
            text = false;
            break;
        case fieldCouplerOffset:
            heading = "Coupler Offset";
            text = false;
            break;
        case fieldFreqRange: heading = "Freq. Range"; break;
        case fieldSensorType: heading = "Sensor Type"; break;
        case fieldElementTypes: heading = "Element Types"; break;
        case fieldFwdScale:
            heading = "Fwd Scale";
            text = false;
            break;
        case fieldComments: heading = "Comments"; break;
        case fieldPassword: return "A password holds a control character";
        default: text = false; break;
    }
    // The offending text may be anything a file or the meter held: control bytes show as
    // '?', and a long one is cut so that the message stays readable.
    constexpr std::size_t shownMax = 40;
    std::string shown;
    for (const char c : error.text.substr(0, shownMax)) {
        const auto u = static_cast<unsigned char>(c);
        shown.push_back(u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) ? '?' : c);
    }
    std::string message = "'" + latin1ToUtf8(shown) + (error.text.size() > shownMax ? "...'" : "'") +
                          (text ? " holds a control character" : " is not a valid number");
    if (*heading) message = message + " (" + heading + ")";
    return message;
}

}  // namespace vrx
