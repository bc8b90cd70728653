#include "logging/LogRecord.h"

#include "display/Conversions.h"
#include "display/FixedText.h"

#include <algorithm>

namespace vrx {

namespace {

constexpr std::string_view shortDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view longDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
constexpr std::string_view shortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view longMonthNames[] = {"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};

void appendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

std::string_view nameAt(const std::string_view* names, int count, int oneBased) {
    if (oneBased < 1 || oneBased > count) return {};
    return names[oneBased - 1];
}

std::string asciiCase(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether the pattern shows AM/PM outside quoted text, which turns h into 12-hour time.
bool hasAmPm(std::string_view pattern) {
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'') quoted = !quoted;
        else if (!quoted && (c == 'a' || c == 'A')) return true;
    }
    return false;
}

// One field of the record: empty when the value has no finite text.
std::string field(double value, int precision, int decimals, std::string_view decimalSeparator) {
    std::string text = fixedText(value, precision, decimals, decimalSeparator);
    if (!isNumberText(text)) text.clear();
    return text;
}

}  // namespace

std::string formatDateTime(std::string_view pattern, const LocalDateTime& when,
                           const RegionalSettings& regional) {
    const bool twelveHour = hasAmPm(pattern);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // Quoted literal; '' inside or outside quotes is one quote character.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out.push_back('\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.push_back(pattern[i++]);
            }
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        int n = static_cast<int>(run);
        switch (c) {
            case 'd':
                n = std::min(n, 4);
                if (n == 1) appendNumber(out, when.day, 1);
                else if (n == 2) appendNumber(out, when.day, 2);
                else out += nameAt(n == 3 ? shortDayNames : longDayNames, 7, when.dayOfWeek);
                break;
            case 'M':
                n = std::min(n, 4);
                if (n == 1) appendNumber(out, when.month, 1);
                else if (n == 2) appendNumber(out, when.month, 2);
                else out += nameAt(n == 3 ? shortMonthNames : longMonthNames, 12, when.month);
                break;
            case 'y':
                if (n >= 4) {
                    n = 4;
                    appendNumber(out, when.year, 4);
                } else if (n >= 2) {
                    n = 2;
                    appendNumber(out, ((when.year % 100) + 100) % 100, 2);
                } else {
                    out.push_back(c);
                }
                break;
            case 'h':
            case 'H': {
                n = std::min(n, 2);
                int hour = when.hour;
                if (c == 'h' && twelveHour) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                appendNumber(out, hour, n);
                break;
            }
            case 'm':
                n = std::min(n, 2);
                appendNumber(out, when.minute, n);
                break;
            case 's':
                n = std::min(n, 2);
                appendNumber(out, when.second, n);
                break;
            case 'z':
                if (n >= 3) {
                    n = 3;
                    appendNumber(out, when.millisecond, 3);
                } else {
                    // The fraction of the second without trailing zeros.
                    n = 1;
                    std::string ms;
                    appendNumber(ms, when.millisecond, 3);
                    while (ms.size() > 1 && ms.back() == '0') ms.pop_back();
                    out += ms;
                }
                break;
            case 'a':
            case 'A': {
                // "AP"/"A" upper case, "ap"/"a" lower case.
                n = (i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P')) ? 2 : 1;
                const std::string& text = when.hour < 12 ? regional.amText : regional.pmText;
                out += asciiCase(text, c == 'A');
                break;
            }
            case 't':
                n = 1;
                out += when.timeZone;
                break;
            default:
                n = 1;
                out.push_back(c);
                break;
        }
        i += static_cast<std::size_t>(n);
    }
    return out;
}

LogValueFields logValueFields(const MeterSample& sample, std::string_view decimalSeparator) {
    const bool hasFwd = sample.config.hasFeature(featureFwd);
    const bool hasRfl = sample.config.hasFeature(featureRfl);
    LogValueFields f;
    if (hasFwd) {
        // Without the reflected reading the forward watts get one more decimal.
        f[0] = field(sample.fwdPower, 5, hasRfl ? 6 : 7, decimalSeparator);
        f[1] = field(sample.fwdDbm, 5, 6, decimalSeparator);
    }
    if (hasRfl) {
        f[2] = field(sample.rflPower, 5, 6, decimalSeparator);
        f[3] = field(sample.rflDbm, 5, 6, decimalSeparator);
    }
    if (hasFwd && hasRfl) {
        f[4] = field(sample.matchEff, 4, 1, decimalSeparator);
        f[5] = field(sample.rho, 2, 3, decimalSeparator);
        f[6] = field(sample.vswr, 3, 3, decimalSeparator);
        f[7] = field(sample.returnLoss, 5, 2, decimalSeparator);
    }
    return f;
}

char logFieldSeparator(const RegionalSettings& regional) {
    return regional.decimalSeparator == "," ? ';' : ',';
}

std::string logHeaderLine(const RegionalSettings& regional) {
    std::string header(logHeader);
    const char sep = logFieldSeparator(regional);
    if (sep != ',') std::replace(header.begin(), header.end(), ',', sep);
    return header;
}

std::string logRecord(const MeterSample& sample, const RegionalSettings& regional) {
    const char sep = logFieldSeparator(regional);
    std::string line = formatDateTime(regional.shortDateFormat, sample.local, regional);
    line += sep;
    line += formatDateTime(regional.longTimeFormat, sample.local, regional);
    for (const std::string& value : logValueFields(sample, regional.decimalSeparator)) {
        line += sep;
        line += value;
    }
    return line;
}

}  // namespace vrx
