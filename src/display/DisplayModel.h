// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display area of the main window as data: the four texts and the annunciator labels,
// each with its caption, place, look and visible flag. The display logic only sets texts and
// flags here; a view draws them. Labels are addressed by 16-bit annunciator codes (group x 256
// + bit); a code bound to no label does nothing.
//
// Every entry carries a revision taken from one model-wide counter whenever its content
// actually changes, so a view redraws only the entries whose revision moved.

#include "base/MeterState.h"
#include "display/Conversions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrx {

enum class Look : std::uint8_t {
    windowFont,     // the window font, 11 px
    keyLabel,       // bold window font in inverse video, centred and word-wrapped
    modeIndicator,  // large bold, 32 px
    statusWord,     // window face, 16 px
    fwdReadout,     // right-aligned, bold, equal-width digits, 64 px
    rflReadout,     // the same at 48 px
};

struct Place {
    int left, top, width, height;
};

// Labels in a fixed order; the view keeps one widget per entry.
enum LabelId : std::uint8_t {
    segFwdUnits,
    segRflUnits,
    segElemType,
    segPeak,
    segAverage,
    segFu,
    segFdbm,
    segFRL,
    segFRho,
    segFVSWR,
    segFdbr,
    segFMatch,
    segFW,
    segFmw,
    segFKW,
    segRW,
    segRu,
    segRdbm,
    segRRL,
    segRMatch,
    segRRho,
    segRVSWR,
    segRdbr,
    segRmw,
    segRKW,
    segRfl,
    segFwd,
    segOverRange,
    indPeak,
    indTrue,
    indAvg,
    indPower,
    segNoSensor,
    segNoVRX,
    lblOffset,
    lblSetupNum,
    segScale,  // bound to no code, never shown
    labelCount
};

enum TextId : std::uint8_t { fwdDisplay, rflDisplay, txtSetup, txtOffset, textCount };

struct DisplayLabel {
    std::string_view name;
    std::uint16_t code;        // 0 for a label no code drives
    std::string_view caption;  // UTF-8
    Place place;
    Look look;
    bool visible;
    std::uint64_t revision;
};

struct DisplayText {
    std::string_view name;
    Place place;
    Look look;
    std::string text;  // UTF-8
    std::uint64_t revision;
};

// Annunciator codes the display logic uses by number.
namespace code {
inline constexpr std::uint16_t fwdUnitsKey = 0x1701;
inline constexpr std::uint16_t rflUnitsKey = 0x1901;
inline constexpr std::uint16_t elemTypeKey = 0x1B01;
inline constexpr std::uint16_t peakKey = 0x1E01;
inline constexpr std::uint16_t averageKey = 0x1F02;
inline constexpr std::uint16_t noFeature4 = 0x1401;                             // bound to no label
inline constexpr std::uint16_t elem1 = 0x2701, elem2 = 0x2702, elem4 = 0x2704;  // bound to none
inline constexpr std::uint16_t rfl = 0x2204;
inline constexpr std::uint16_t overRange = 0x2608;
inline constexpr std::uint16_t peak = 0x2801, trueMode = 0x2802, avg = 0x2804, power = 0x2808;
inline constexpr std::uint16_t fwd = 0x2902;
inline constexpr std::uint16_t noSensor = 0x2A01, noVRX = 0x2A02;
inline constexpr std::uint16_t offsetLabel = 0x2A04, setupNumLabel = 0x2A08;
inline constexpr std::uint16_t none = 0xFF01;  // "no second code" in the unit tables
}  // namespace code

// The annunciator codes that together spell a unit under a readout, indexed by DisplayUnit.
struct UnitCodes {
    std::uint16_t first, second;
};
extern const std::array<UnitCodes, 12> fwdUnitTable;
extern const std::array<UnitCodes, 12> rflUnitTable;

// "- - - - -": the readout of a value that cannot be shown.
inline constexpr std::string_view blankReadout = "- - - - -";

// Decimals of a readout in `unit` for a sensor of `fullScale` W (raised by a positive offset
// in dB), 0 to 5. Without reflected measurement the watt units follow the meter's range code.
int readoutDecimals(const MeterState& cfg, std::int8_t rangeCode, DisplayUnit unit, double fullScale, double offsetDb);

class DisplayModel {
public:
    explicit DisplayModel(std::string decimalSeparator = ".");

    // The label an annunciator code names, if any.
    static std::optional<LabelId> annunciatorLabel(std::uint16_t code);

    void showAnnunciator(std::uint16_t code);
    void hideAnnunciator(std::uint16_t code);
    bool annunciatorShown(std::uint16_t code) const;

    // Every annunciator hidden and the four texts emptied; the units shown are kept.
    void clearDisplay();

    void showFwdUnit(DisplayUnit unit);
    void showRflUnit(DisplayUnit unit);
    // The unit whose annunciators are lit under each readout.
    DisplayUnit fwdUnitShown = unitNone;
    DisplayUnit rflUnitShown = unitNone;

    // At most five significant digits with up to `decimals` decimals; the blank readout when
    // the value is above 99999, too large to write without an exponent, or not a number.
    void showFwdValue(int decimals, double value);
    void showRflValue(int decimals, double value);
    void blankFwd();
    void blankRfl();

    void showFeatureAnnunciators(const MeterState& cfg);
    void showElemType(std::uint8_t elemType);
    void showMeasType(std::uint8_t measType);

    // txtSetup: the setup number on a meter with reflected measurement, else empty.
    void showSetupText(const MeterState& cfg);
    // txtOffset: the offset with two decimals and " dB".
    void showOffsetText(double offsetDb);

    void setText(TextId id, std::string_view text);

    const DisplayLabel& label(LabelId id) const { return labels_[id]; }
    const DisplayText& text(TextId id) const { return texts_[id]; }
    // The latest revision given to any entry: a view with nothing newer is up to date.
    std::uint64_t revision() const { return revision_; }

    const std::string& decimalSeparator() const { return separator_; }

private:
    void setVisible(LabelId id, bool visible);
    void showValue(TextId id, int decimals, double value);

    std::array<DisplayLabel, labelCount> labels_;
    std::array<DisplayText, textCount> texts_;
    std::uint64_t revision_ = 0;
    std::string separator_;
};

}  // namespace vrx
