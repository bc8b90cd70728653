#include "setups/SetupLine.h"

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
std::array<std::string_view, lineFieldCount> splitSetupLine(std::string_view text) {
    std::array<std::string_view, lineFieldCount> fields{};
    const std::size_t n = text.size();
    std::size_t pos = 0;
    bool lineEnded = false;
    for (auto& field : fields) {
        if (lineEnded || pos >= n) break;
        while (pos < n && text[pos] == ' ') ++pos;
        if (pos < n && text[pos] == '"') {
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
            ++pos;  // the comma
        }
    }
    return fields;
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
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::general, 15);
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
    const auto raw = splitSetupLine(text);
    // raw[0] is the setup number: not used.
    auto field = [&raw](int f) { return raw[static_cast<std::size_t>(f + 1)]; };

    auto number = [&](int f, std::optional<double>& out) {
        double v = 0.0;
        if (!parseSetupNumber(field(f), v)) {
            result.status = SetupDecodeResult::Status::conversionError;
            result.error = {f, std::string(field(f))};
            return false;
        }
        out = v;
        return true;
    };

    TSetupRecord& r = result.record;
    r.name = unquoteField(field(fieldName));
    r.protect = !field(fieldProtect).empty() && field(fieldProtect).front() == 'Y';
    if (!number(fieldCableLoss, r.cableLoss) || !number(fieldAttenuatorLoss, r.attenuatorLoss) ||
        !number(fieldConnectorLoss, r.connectorLoss) ||
        !number(fieldCouplerOffset, r.couplerOffset)) {
        result.record = {};
        return result;
    }
    r.freqRange = unquoteField(field(fieldFreqRange));
    r.sensorType = unquoteField(field(fieldSensorType));
    r.elementTypes = unquoteField(field(fieldElementTypes));
    if (!number(fieldFwdScale, r.fwdScale)) {
        result.record = {};
        return result;
    }
    r.comments = unquoteField(field(fieldComments));
    r.password = unquoteField(field(fieldPassword));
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
    switch (error.field) {
        case fieldCableLoss: heading = "Cable Loss"; break;
        case fieldAttenuatorLoss: heading = "Attenuator Loss"; break;
        case fieldConnectorLoss: heading = "Connector Loss"; break;
        case fieldCouplerOffset: heading = "Coupler Offset"; break;
        case fieldFwdScale: heading = "Fwd Scale"; break;
        default: break;
    }
    // The offending text may be anything a file or the meter held: control bytes show as
    // '?', and a long one is cut so that the message stays readable.
    constexpr std::size_t shownMax = 40;
    std::string shown;
    for (const char c : error.text.substr(0, shownMax)) {
        const auto u = static_cast<unsigned char>(c);
        shown.push_back(u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) ? '?' : c);
    }
    std::string text = "'" + latin1ToUtf8(shown) + (error.text.size() > shownMax ? "...'" : "'") +
                       " is not a valid number";
    if (*heading) text = text + " (" + heading + ")";
    return text;
}

}  // namespace vrx
