// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/DisplayModel.h"

#include "display/FixedText.h"

#include <cmath>

namespace vrx {

namespace {

// Keeps what the display area shows, as labels that are on or off and as texts, with the rules
// that turn units, values and meter settings into them. Callers name an annunciator by a 16-bit
// code, annunciatorLabel finds its label in labelSpecs, and setVisible switches it. setVisible and
// setText stamp a new revision only when the stored state changes. The unit tables translate a
// DisplayUnit into such codes for swapUnit. A number takes its decimals from readoutDecimals and
// its text from showValue.
struct LabelSpec {
    LabelId id;
    std::string_view name;
    // The high byte is a group and the low byte a single bit, so 0x1F02 is group 31, bit 2. With
    // 0, as on segScale, no code reaches the label and only its id does.
    std::uint16_t code;
    std::string_view caption;
    Place place;
    Look look;
    bool visibleAtStart;
};

// The UTF-8 bytes are written out, so the caption does not depend on the character set the
// compiler assumes for the source.
constexpr std::string_view micro = "\xC2\xB5";  // µ

// The annunciator labels of the display area in LabelId order.
constexpr LabelSpec labelSpecs[labelCount] = {
    {segFwdUnits, "segFwdUnits", 0x1701, "Fwd Units", {113, 328, 49, 41}, Look::keyLabel, false},
    {segRflUnits, "segRflUnits", 0x1901, "Rfl Units", {188, 328, 49, 41}, Look::keyLabel, false},
    {segElemType, "segElemType", 0x1B01, "Element Type", {265, 328, 49, 41}, Look::keyLabel, false},
    {segPeak, "segPeak", 0x1E01, "Peak", {340, 352, 49, 17}, Look::keyLabel, false},
    {segAverage, "segAverage", 0x1F02, "Average", {340, 328, 49, 17}, Look::keyLabel, false},
    {segFu, "segFu", 0x2001, micro, {275, 150, 6, 13}, Look::windowFont, false},
    {segFdbm, "segFdbm", 0x2002, "dBm", {244, 150, 21, 13}, Look::windowFont, false},
    {segFRL, "segFRL", 0x2004, "RL", {222, 150, 14, 13}, Look::windowFont, false},
    {segFRho, "segFRho", 0x2101, "Rho", {136, 150, 20, 13}, Look::windowFont, false},
    {segFVSWR, "segFVSWR", 0x2102, "VSWR", {161, 150, 33, 13}, Look::windowFont, false},
    {segFdbr, "segFdbr", 0x2104, "dBr", {199, 150, 16, 13}, Look::windowFont, false},
    {segFMatch, "segFMatch", 0x2201, "Match Eff %", {74, 150, 57, 13}, Look::windowFont, false},
    {segFW, "segFW", 0x2301, "W", {282, 150, 11, 13}, Look::windowFont, false},
    {segFmw, "segFmw", 0x2302, "mW", {300, 150, 19, 13}, Look::windowFont, false},
    {segFKW, "segFKW", 0x2304, "KW", {325, 150, 18, 13}, Look::windowFont, false},
    {segRW, "segRW", 0x2401, "W", {282, 254, 11, 13}, Look::windowFont, false},
    {segRu, "segRu", 0x2402, micro, {275, 254, 6, 13}, Look::windowFont, false},
    {segRdbm, "segRdbm", 0x2404, "dBm", {244, 254, 21, 13}, Look::windowFont, false},
    {segRRL, "segRRL", 0x2408, "RL", {222, 254, 14, 13}, Look::windowFont, false},
    {segRMatch, "segRMatch", 0x2501, "Match Eff %", {74, 254, 57, 13}, Look::windowFont, false},
    {segRRho, "segRRho", 0x2502, "Rho", {136, 254, 20, 13}, Look::windowFont, false},
    {segRVSWR, "segRVSWR", 0x2504, "VSWR", {161, 254, 33, 13}, Look::windowFont, false},
    {segRdbr, "segRdbr", 0x2508, "dBr", {199, 254, 16, 13}, Look::windowFont, false},
    {segRmw, "segRmw", 0x2601, "mW", {300, 254, 19, 13}, Look::windowFont, false},
    {segRKW, "segRKW", 0x2602, "KW", {325, 254, 18, 13}, Look::windowFont, false},
    {segRfl, "segRfl", 0x2204, "Rfl", {64, 205, 13, 13}, Look::windowFont, true},
    {segFwd, "segFwd", 0x2902, "Fwd", {32, 101, 20, 13}, Look::windowFont, true},
    {segOverRange, "segOverRange", 0x2608, "Overrange", {328, 189, 50, 13}, Look::windowFont, true},
    {indPeak, "indPeak", 0x2801, "Peak", {32, 8, 86, 45}, Look::modeIndicator, false},
    {indTrue, "indTrue", 0x2802, "True", {120, 8, 79, 45}, Look::modeIndicator, false},
    {indAvg, "indAvg", 0x2804, "Avg", {200, 8, 66, 45}, Look::modeIndicator, false},
    {indPower, "indPower", 0x2808, "Power", {272, 8, 109, 45}, Look::modeIndicator, false},
    {segNoSensor, "segNoSensor", 0x2A01, "No Sensor", {336, 80, 75, 20}, Look::statusWord, false},
    {segNoVRX, "segNoVRX", 0x2A02, "No VRX", {336, 56, 59, 20}, Look::statusWord, false},
    {lblOffset, "lblOffset", 0x2A04, "Offset", {38, 302, 41, 13}, Look::windowFont, true},
    {lblSetupNum, "lblSetupNum", 0x2A08, "Setup #", {251, 302, 41, 13}, Look::windowFont, true},
    {segScale, "segScale", 0, "Scale", {38, 328, 49, 41}, Look::keyLabel, false},
};

// The constructor files each row under its own id, so a repeated id would leave another label
// unset. Requiring every row's id to equal its index rules that out at compile time, and a new
// label needs its row at the matching place.
constexpr bool specsInOrder() {
    for (int i = 0; i < labelCount; ++i)
        if (labelSpecs[i].id != i) return false;
    return true;
}
static_assert(specsInOrder(), "labelSpecs must list the labels in LabelId order");

// Thresholds in W of the watt units' decimals on a meter with reflected measurement: the
// first column the full scale reaches gives 0, 1, 2, 3 or 4 decimals, none gives 5.
constexpr double decimalThresholds[4][5] = {
    {0.009, 0.0009, 0.00009, 0.000009, 0.0000009},  // µW
    {9.9, 0.9, 0.09, 0.009, 0.0009},                // mW
    {9999.9, 999.9, 99.9, 9.9, 0.9},                // W
    {9999999.9, 999999.9, 99999.9, 9999.9, 999.9},  // kW
};

int rangeDecimals(DisplayUnit unit, std::int8_t rangeCode) {
    // The range code whose full decade needs no decimals in this unit; the two ranges below
    // it need one and two, anything else three (µW: the top range 0, else 1).
    int top = 0;
    switch (unit) {
        // In µW just code 2, the range that autoranging splits between µW and mW, goes without
        // decimals.
        case unitMicroW: return rangeCode == 2 ? 0 : 1;
        case unitMilliW: top = 5; break;
        case unitW: top = 8; break;
        case unitKW: top = 11; break;
        default: return 0;
    }
    const int below = top - rangeCode;
    // In mW, where top is 5, codes 5, 4 and 3 give 0, 1 and 2 decimals. Code 2 gives 3, and so
    // does code 6, whose difference is negative.
    return below >= 0 && below <= 2 ? below : 3;
}

}  // namespace

// Indexed by DisplayUnit, so the rows must stay in the enum's order. The second slot serves µW,
// which lights the micro sign and the W label beside it. The automatic unit shares its code with
// W.
const std::array<UnitCodes, 12> fwdUnitTable = {{
    {code::none, code::none},  // none
    {0x2201, code::none},      // Match Eff %
    {0x2101, code::none},      // Rho
    {0x2102, code::none},      // VSWR
    {0x2104, code::none},      // dBr
    {0x2004, code::none},      // RL
    {0x2002, code::none},      // dBm
    {0x2001, 0x2301},          // µ W
    {0x2302, code::none},      // mW
    {0x2301, code::none},      // W
    {0x2304, code::none},      // KW
    {0x2301, code::none},      // auto: W
}};

// The rows follow the same unit order as the forward table, with the codes of the reflected line;
// 0x2402 and 0x2401 are its micro sign and W.
const std::array<UnitCodes, 12> rflUnitTable = {{
    {code::none, code::none},
    {0x2501, code::none},
    {0x2502, code::none},
    {0x2504, code::none},
    {0x2508, code::none},
    {0x2408, code::none},
    {0x2404, code::none},
    {0x2402, 0x2401},
    {0x2601, code::none},
    {0x2401, code::none},
    {0x2602, code::none},
    {0x2401, code::none},
}};

// On a meter with reflected measurement the decimals of a watt unit follow the full scale raised
// by the offset, not the reading. A full scale of 10 W shown in W passes 9.9 first and gets 3
// decimals; with an offset of 10 dB it counts as 100 W, passes 99.9 and gets 2. Without reflected
// measurement the range code decides.
int readoutDecimals(const MeterState& cfg, std::int8_t rangeCode, DisplayUnit unit, double fullScale, double offsetDb) {
    fullScale *= offsetGain(offsetDb);
    switch (unit) {
        case unitMatchEff: return 1;
        case unitRho:
        case unitVswr: return 3;
        case unitDbr:
        case unitRL:
        case unitDbm: return 2;
        case unitMicroW:
        case unitMilliW:
        case unitW:
        case unitKW:
            if (cfg.hasFeature(featureRfl)) {
                // The subtraction relies on the four watt units having consecutive values from
                // unitMicroW to unitKW, in the order of the threshold rows.
                const auto& row = decimalThresholds[unit - unitMicroW];
                for (int d = 0; d < 5; ++d)
                    if (fullScale >= row[d]) return d;
                return 5;
            }
            return rangeDecimals(unit, rangeCode);
        default: return 0;
    }
}

DisplayModel::DisplayModel(std::string decimalSeparator) : separator_(std::move(decimalSeparator)) {
    // Labels and texts draw their revisions from one counter, so no two entries start with the
    // same number.
    for (const auto& s : labelSpecs)
        labels_[s.id] = {s.name, s.code, s.caption, s.place, s.look, s.visibleAtStart, ++revision_};
    texts_[fwdDisplay] = {"fwdDisplay", {74, 54, 257, 90}, Look::fwdReadout, "-0.0000", ++revision_};
    texts_[rflDisplay] = {"rflDisplay", {106, 174, 192, 68}, Look::rflReadout, "-0.0000", ++revision_};
    texts_[txtSetup] = {"txtSetup", {299, 302, 35, 13}, Look::windowFont, "", ++revision_};
    texts_[txtOffset] = {"txtOffset", {86, 302, 67, 13}, Look::windowFont, "", ++revision_};
}

std::optional<LabelId> DisplayModel::annunciatorLabel(std::uint16_t code) {
    // segScale carries 0 as its code, so without this check a 0 would find it.
    if (code == 0) return std::nullopt;
    for (const auto& s : labelSpecs)
        if (s.code == code) return s.id;
    return std::nullopt;
}

// Setting the state a label already has leaves its revision alone, so a changed revision means
// that the visibility was switched.
void DisplayModel::setVisible(LabelId id, bool visible) {
    DisplayLabel& l = labels_[id];
    if (l.visible == visible) return;
    l.visible = visible;
    l.revision = ++revision_;
}

// A code that belongs to no label does nothing; clearDisplay counts on the same rule in
// hideAnnunciator, as it walks through many unused codes.
void DisplayModel::showAnnunciator(std::uint16_t code) {
    if (const auto id = annunciatorLabel(code)) setVisible(*id, true);
}

void DisplayModel::hideAnnunciator(std::uint16_t code) {
    if (const auto id = annunciatorLabel(code)) setVisible(*id, false);
}

bool DisplayModel::annunciatorShown(std::uint16_t code) const {
    const auto id = annunciatorLabel(code);
    return id && labels_[*id].visible;
}

void DisplayModel::setText(TextId id, std::string_view text) {
    DisplayText& t = texts_[id];
    if (t.text == text) return;
    t.text = text;
    t.revision = ++revision_;
}

// Labels without a code, such as segScale, keep their state. The units remembered in fwdUnitShown
// and rflUnitShown are not reset here either.
void DisplayModel::clearDisplay() {
    // Every code of groups 0 to 42 and bits 1, 2, 4, 8, i.e. every label a code is bound to.
    for (int group = 0; group <= 42; ++group)
        for (int bit : {1, 2, 4, 8}) hideAnnunciator(static_cast<std::uint16_t>(group * 256 + bit));
    for (int id = 0; id < textCount; ++id) setText(static_cast<TextId>(id), "");
}

namespace {
// The old codes go off before the new ones come on, because two units can share a label. From µW
// to W, 0x2301 belongs to both, and the reverse order would put the W out again.
void swapUnit(DisplayModel& m, const std::array<UnitCodes, 12>& table, DisplayUnit& shown, DisplayUnit unit) {
    if (shown < table.size()) {
        m.hideAnnunciator(table[shown].first);
        m.hideAnnunciator(table[shown].second);
    }
    // A unit beyond the table lights nothing, but it is still remembered, and the check above then
    // skips the hiding on the next change.
    if (unit < table.size()) {
        m.showAnnunciator(table[unit].first);
        m.showAnnunciator(table[unit].second);
    }
    shown = unit;
}
}  // namespace

void DisplayModel::showFwdUnit(DisplayUnit unit) { swapUnit(*this, fwdUnitTable, fwdUnitShown, unit); }
void DisplayModel::showRflUnit(DisplayUnit unit) { swapUnit(*this, rflUnitTable, rflUnitShown, unit); }

// A value that cannot be shown blanks the readout: NaN, which dBm gives for "no value", and
// anything above 99999, as 0.15 W would be in µW with its 150000.
void DisplayModel::showValue(TextId id, int decimals, double value) {
    // NaN fails the comparison too, so only finite values and -inf get past here.
    if (!(value <= 99999.0) || !std::isfinite(value)) {
        setText(id, blankReadout);
        return;
    }
    // A text with an exponent is refused and tried again with one decimal fewer, so a request for
    // 3 decimals allows four tries: 3, 2, 1 and 0.
    for (int d = decimals; d >= 0; --d) {
        const std::string text = fixedText(value, 5, d, separator_);
        if (text.find_first_of("Ee") == std::string::npos) {
            setText(id, text);
            return;
        }
    }
    // Reached when even the text without decimals has an exponent. Blanking keeps the previous
    // reading from staying up as if it were current.
    setText(id, blankReadout);
}

void DisplayModel::showFwdValue(int decimals, double value) { showValue(fwdDisplay, decimals, value); }
void DisplayModel::showRflValue(int decimals, double value) { showValue(rflDisplay, decimals, value); }
void DisplayModel::blankFwd() { setText(fwdDisplay, blankReadout); }
void DisplayModel::blankRfl() { setText(rflDisplay, blankReadout); }

// The display cycle calls this on entry to the data state, so the key labels follow the features
// and the measurement type as they are at that moment.
void DisplayModel::showFeatureAnnunciators(const MeterState& cfg) {
    showAnnunciator(code::offsetLabel);
    setVisible(segFwdUnits, cfg.hasFeature(1));
    setVisible(segRflUnits, cfg.hasFeature(2));
    setVisible(lblSetupNum, cfg.hasFeature(2));
    // Both feature bits are needed; one alone leaves the label off.
    setVisible(segElemType, cfg.hasFeature(8) && cfg.hasFeature(16));
    // This annunciator works the other way round and lights when the feature is absent.
    if (cfg.hasFeature(4))
        hideAnnunciator(code::noFeature4);
    else
        showAnnunciator(code::noFeature4);
    // The labels agree with the indicators of showMeasType: type 2 shows Average, type 3 shows
    // Peak, and types 0 and 1 show neither.
    const bool avgPeakKey = cfg.hasFeature(64) && cfg.hasFeature(128);
    setVisible(segAverage, avgPeakKey && cfg.measType == 2);
    setVisible(segPeak, avgPeakKey && cfg.measType == 3);
}

// The type numbers and the code names do not run in parallel: type 1 lights elem2, type 3 lights
// elem1, and types 0 and 2 light none. Any other type leaves the three as they are.
void DisplayModel::showElemType(std::uint8_t elemType) {
    switch (elemType) {
        case 0:
        case 2:
            hideAnnunciator(code::elem4);
            hideAnnunciator(code::elem2);
            hideAnnunciator(code::elem1);
            break;
        case 1:
            hideAnnunciator(code::elem4);
            hideAnnunciator(code::elem1);
            showAnnunciator(code::elem2);
            break;
        case 3:
            hideAnnunciator(code::elem4);
            hideAnnunciator(code::elem2);
            showAnnunciator(code::elem1);
            break;
        default: break;
    }
}

// Each case sets all three indicators, because the type shown before is not known here. Type 1
// lights two of them, so the row reads True Avg Power. A type above 3 leaves the three as they
// stand.
void DisplayModel::showMeasType(std::uint8_t measType) {
    switch (measType) {
        case 0:
            setVisible(indPeak, false);
            setVisible(indTrue, false);
            setVisible(indAvg, false);
            break;
        case 1:
            setVisible(indPeak, false);
            setVisible(indTrue, true);
            setVisible(indAvg, true);
            break;
        case 2:
            setVisible(indPeak, false);
            setVisible(indTrue, false);
            setVisible(indAvg, true);
            break;
        case 3:
            setVisible(indPeak, true);
            setVisible(indTrue, false);
            setVisible(indAvg, false);
            break;
        default: break;
    }
    // Power completes the wording of each mode, so it is lit for any type, and clearDisplay puts
    // it out again through its code.
    setVisible(indPower, true);
}

void DisplayModel::showSetupText(const MeterState& cfg) {
    // A meter without reflected measurement gets an empty text, in step with lblSetupNum, which
    // hangs on the same feature bit.
    setText(txtSetup, cfg.hasFeature(featureRfl) ? std::to_string(cfg.setupNum) : std::string());
}

void DisplayModel::showOffsetText(double offsetDb) {
    // A zero offset is written out too, with the same decimal separator as the readouts.
    setText(txtOffset, fixedText(offsetDb, 4, 2, separator_) + " dB");
}

}  // namespace vrx
