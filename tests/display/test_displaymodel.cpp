// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/DisplayModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace vrx {
namespace {

// These tests pin down how meter state, units and values become the label visibility, readout
// texts and revision numbers of a display model. Most cases are table rows: a row supplies the
// inputs, a model or a state built by this helper receives them, and the public accessors are
// compared with the row's expectations. Models begin with some labels lit and texts filled, so
// tests that count or check labels clear the display first. The state from the helper has only its
// feature bits set; everything else keeps its default.
MeterState withFeatures(std::uint16_t features) {
    MeterState m;
    m.features = features;
    return m;
}

// Which columns matter depends on the features: with reflected measurement (3) the full scale and
// offset decide, without it (1) the range code does. The unused columns still hold a value, so a
// row also shows that they are ignored.
struct DecimalsCase {
    std::uint16_t features;
    std::int8_t rangeCode;
    DisplayUnit unit;
    double fullScale;
    double offset;
    int decimals;
};

TEST(ReadoutDecimals, Table) {
    const DecimalsCase cases[] = {
        // Match figures and dBm do not depend on the sensor.
        {3, 0, unitMatchEff, 100, 0, 1},
        {3, 0, unitRho, 100, 0, 3},
        {3, 0, unitVswr, 100, 0, 3},
        {3, 0, unitDbr, 100, 0, 2},
        {3, 0, unitRL, 100, 0, 2},
        {1, 0, unitDbm, 100, 0, 2},
        {3, 0, unitNone, 100, 0, 0},
        {3, 0, unitAutoW, 100, 0, 0},
        {3, 0, static_cast<DisplayUnit>(99), 100, 0, 0},
        // Full scale 100 W with reflected measurement.
        {3, 0, unitW, 100, 0, 2},
        {3, 0, unitMilliW, 100, 0, 0},
        {3, 0, unitMicroW, 100, 0, 0},
        {3, 0, unitKW, 100, 0, 5},
        // Full scale 5 W; offsets of 2.9 dB (9.75 W) and 3 dB (9.98 W, past 9.9 W).
        {3, 0, unitW, 5, 0, 4},
        {3, 0, unitW, 5, 2.9, 4},
        {3, 0, unitW, 5, 3.0, 3},
        {3, 0, unitW, 5, -10.0, 4},
        // The thresholds exactly as listed.
        {3, 0, unitW, 9999.9, 0, 0},
        {3, 0, unitW, 9999.8, 0, 1},
        {3, 0, unitW, 0.9, 0, 4},
        {3, 0, unitW, 0.89, 0, 5},
        {3, 0, unitMicroW, 0.009, 0, 0},
        {3, 0, unitMicroW, 0.0095, 0, 0},
        {3, 0, unitMicroW, 0.0089, 0, 1},
        {3, 0, unitMicroW, 0.0000008, 0, 5},
        {3, 0, unitMilliW, 0.0009, 0, 4},
        {3, 0, unitKW, 999999.9, 0, 1},
        // Without reflected measurement the range code decides.
        {1, 6, unitW, 100, 0, 2},
        {1, 7, unitW, 100, 0, 1},
        {1, 8, unitW, 100, 0, 0},
        {1, 5, unitW, 100, 0, 3},
        {1, 0, unitW, 100, 0, 3},
        {1, 2, unitMicroW, 100, 0, 0},
        {1, 1, unitMicroW, 100, 0, 1},
        {1, 5, unitMilliW, 100, 0, 0},
        {1, 4, unitMilliW, 100, 0, 1},
        {1, 3, unitMilliW, 100, 0, 2},
        {1, 6, unitMilliW, 100, 0, 3},
        {1, 11, unitKW, 100, 0, 0},
        {1, 10, unitKW, 100, 0, 1},
        {1, 9, unitKW, 100, 0, 2},
        {1, -1, unitKW, 100, 0, 3},
        {1, 6, unitAutoW, 100, 0, 0},
    };
    // The stream would print an 8-bit range code as a character, hence the int cast in the failure
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(readoutDecimals(withFeatures(c.features), c.rangeCode, c.unit, c.fullScale, c.offset), c.decimals)
            << "features " << c.features << " range " << int(c.rangeCode) << " unit " << int(c.unit) << " full scale "
            << c.fullScale << " offset " << c.offset;
}

struct ValueCase {
    int decimals;
    double value;
    const char* text;
};

// A value is rounded to five significant digits and then padded with zeros to the requested
// decimals, so -99999.4 becomes -99999.00. -99999.5 would round to a sixth digit and gives the
// blank readout, as do NaN and both infinities. The limits differ by sign: 99999.4 is already
// blank.
TEST(ShowFwdValue, AtMostFiveSignificantDigits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ValueCase cases[] = {
        {0, 99999.0, "99999"},
        {2, 99999.4, "- - - - -"},
        {2, -123456.0, "- - - - -"},
        {2, 12.3456, "12.35"},
        {0, 500.0, "500"},
        {4, 3.2, "3.2000"},
        {1, 99.0, "99.0"},
        {3, 0.1, "0.100"},
        {3, 1.2222, "1.222"},
        {2, -20.0, "-20.00"},
        {2, 50.0, "50.00"},
        // Fewer decimals until no exponent is needed.
        {2, 99999.0, "99999.00"},
        {2, -99999.4, "-99999.00"},
        {2, -99999.5, "- - - - -"},
        {3, 19999.0, "19999.000"},
        {2, nan, "- - - - -"},
        {2, inf, "- - - - -"},
        {2, -inf, "- - - - -"},
    };
    for (const auto& c : cases) {
        // Several rows expect the same blank text, so on a reused model a call that wrote nothing
        // could pass on the previous row's result.
        DisplayModel m;
        m.showFwdValue(c.decimals, c.value);
        EXPECT_EQ(m.text(fwdDisplay).text, c.text) << c.decimals << " " << c.value;
        m.showRflValue(c.decimals, c.value);
        EXPECT_EQ(m.text(rflDisplay).text, c.text) << c.decimals << " " << c.value;
    }
}

TEST(ShowFwdValue, UsesTheRegionalSeparator) {
    // The separator is fixed at construction and must reach both the readouts and the offset text;
    // the default used by the other tests is a period.
    DisplayModel m(",");
    m.showFwdValue(2, 12.3456);
    EXPECT_EQ(m.text(fwdDisplay).text, "12,35");
    m.showOffsetText(1.5);
    EXPECT_EQ(m.text(txtOffset).text, "1,50 dB");
}

TEST(DisplayModel, StartsWithTheFormCaptions) {
    DisplayModel m;
    EXPECT_EQ(m.text(fwdDisplay).text, "-0.0000");
    EXPECT_EQ(m.text(rflDisplay).text, "-0.0000");
    EXPECT_EQ(m.text(txtSetup).text, "");
    for (int i = 0; i < labelCount; ++i) {
        const auto& l = m.label(static_cast<LabelId>(i));
        // Five labels are lit before any call. Tests that expect one of them dark, or count lit
        // labels, depend on clearing them first.
        const bool startsVisible =
            i == segFwd || i == segRfl || i == segOverRange || i == lblOffset || i == lblSetupNum;
        EXPECT_EQ(l.visible, startsVisible) << l.name;
    }
}

TEST(DisplayModel, CodesNameTheirLabels) {
    EXPECT_EQ(DisplayModel::annunciatorLabel(0x2A02), segNoVRX);
    EXPECT_EQ(DisplayModel::annunciatorLabel(0x2001), segFu);
    EXPECT_EQ(DisplayModel::annunciatorLabel(0x2402), segRu);
    EXPECT_EQ(DisplayModel::annunciatorLabel(0x1E01), segPeak);
    EXPECT_EQ(DisplayModel::annunciatorLabel(0x2801), indPeak);
    // An unbound code must give an empty result, even next to a bound one: 0x2A02 has a label,
    // 0x2A03 has none.
    for (int unbound : {0x1401, 0x2701, 0x2702, 0x2704, 0xFF01, 0x0000, 0x2A03})
        EXPECT_FALSE(DisplayModel::annunciatorLabel(static_cast<std::uint16_t>(unbound))) << unbound;
    // Every label but segScale has a code, and each code a single label.
    const DisplayModel model;
    for (int i = 0; i < labelCount; ++i) {
        const auto& l = model.label(static_cast<LabelId>(i));
        if (i == segScale) continue;
        // The round trip also proves the codes unique: if two labels shared one, the lookup could
        // return only one of them and the other's turn would fail.
        EXPECT_EQ(DisplayModel::annunciatorLabel(l.code), static_cast<LabelId>(i)) << l.name;
    }
}

TEST(DisplayModel, UnboundCodesChangeNothing) {
    DisplayModel m;
    // The revision moves on any real change, so one comparison at the end covers all labels and
    // texts.
    const auto before = m.revision();
    for (int c : {0x1401, 0x2701, 0x2702, 0x2704, 0xFF01}) {
        m.showAnnunciator(static_cast<std::uint16_t>(c));
        m.hideAnnunciator(static_cast<std::uint16_t>(c));
    }
    // Element types 1 and 3 must leave the model as untouched as the unbound codes do.
    m.showElemType(1);
    m.showElemType(3);
    EXPECT_EQ(m.revision(), before);
}

TEST(DisplayModel, ClearDisplayHidesEveryCodedLabelAndEmptiesTexts) {
    DisplayModel m;
    // Everything with a code is lit first, so that finding it dark afterwards proves the clearing.
    // segScale has no code to light it by and starts dark.
    for (int i = 0; i < labelCount; ++i)
        if (i != segScale) m.showAnnunciator(m.label(static_cast<LabelId>(i)).code);
    m.showFwdUnit(unitMicroW);
    m.clearDisplay();
    for (int i = 0; i < labelCount; ++i) EXPECT_FALSE(m.label(static_cast<LabelId>(i)).visible);
    for (int i = 0; i < textCount; ++i) EXPECT_EQ(m.text(static_cast<TextId>(i)).text, "");
    EXPECT_EQ(m.fwdUnitShown, unitMicroW);  // kept, so the next showFwdUnit hides nothing stale
}

TEST(DisplayModel, ShowUnitSwapsTheLitAnnunciators) {
    DisplayModel m;
    m.showFwdUnit(unitMicroW);
    EXPECT_TRUE(m.label(segFu).visible);
    EXPECT_TRUE(m.label(segFW).visible);
    // The model remembers the unit it last lit and puts out that unit's labels before lighting the
    // next. Microwatts take two labels, segFu and segFW, while milliwatts have a single one, so
    // both must go dark here.
    m.showFwdUnit(unitMilliW);
    EXPECT_FALSE(m.label(segFu).visible);
    EXPECT_FALSE(m.label(segFW).visible);
    EXPECT_TRUE(m.label(segFmw).visible);
    m.showFwdUnit(static_cast<DisplayUnit>(40));  // in no table: lights nothing
    EXPECT_FALSE(m.label(segFmw).visible);
    // The value is recorded although it lights nothing, and the next call must still work from it.
    EXPECT_EQ(m.fwdUnitShown, 40);
    m.showFwdUnit(unitAutoW);
    EXPECT_TRUE(m.label(segFW).visible);

    m.showRflUnit(unitMicroW);
    EXPECT_TRUE(m.label(segRu).visible);
    EXPECT_TRUE(m.label(segRW).visible);
    m.showRflUnit(unitRL);
    EXPECT_FALSE(m.label(segRu).visible);
    EXPECT_FALSE(m.label(segRW).visible);
    EXPECT_TRUE(m.label(segRRL).visible);
    EXPECT_TRUE(m.label(segFW).visible);  // the other readout's unit is untouched
}

TEST(DisplayModel, UnitTablesSpellEachUnit) {
    struct {
        DisplayUnit unit;
        // An initializer_list only refers to its elements. They live as long as the cases array,
        // so a row must not be copied out of this test.
        std::initializer_list<LabelId> fwd, rfl;
    } cases[] = {
        {unitMatchEff, {segFMatch}, {segRMatch}},
        {unitRho, {segFRho}, {segRRho}},
        {unitVswr, {segFVSWR}, {segRVSWR}},
        {unitDbr, {segFdbr}, {segRdbr}},
        {unitRL, {segFRL}, {segRRL}},
        {unitDbm, {segFdbm}, {segRdbm}},
        {unitMicroW, {segFu, segFW}, {segRu, segRW}},
        {unitMilliW, {segFmw}, {segRmw}},
        {unitW, {segFW}, {segRW}},
        {unitKW, {segFKW}, {segRKW}},
        {unitAutoW, {segFW}, {segRW}},
    };
    for (const auto& c : cases) {
        DisplayModel m;
        // Without this the labels lit at the start would be added to the count below.
        m.clearDisplay();
        m.showFwdUnit(c.unit);
        m.showRflUnit(c.unit);
        int lit = 0;
        for (int i = 0; i < labelCount; ++i) lit += m.label(static_cast<LabelId>(i)).visible;
        // The count and the membership checks together prove the exact set. For microwatts four
        // labels must be lit, two for each readout; a stray fifth would fail here.
        EXPECT_EQ(lit, int(c.fwd.size() + c.rfl.size())) << int(c.unit);
        for (auto id : c.fwd) EXPECT_TRUE(m.label(id).visible) << int(c.unit);
        for (auto id : c.rfl) EXPECT_TRUE(m.label(id).visible) << int(c.unit);
    }
}

TEST(DisplayModel, FeatureAnnunciators) {
    // Kept in its own layout: one case a line, the expected keys in columns.
    // clang-format off
    struct {
        // Bit 1 brings the forward key, and adding bit 2 brings the reflected key and the setup
        // number. The element key needs 16 besides 8, since 8 alone lights nothing.
        std::uint16_t features;
        std::uint8_t measType;
        // With 64 and 128 both set, type 2 lights the average label and type 3 the peak label;
        // type 1 lights neither, nor does type 3 with 64 alone.
        bool fwdKey, rflKey, setupNum, elemKey, average, peak;
    } cases[] = {
        {0, 0, false, false, false, false, false, false},
        {1, 2, true, false, false, false, false, false},
        {3, 2, true, true, true, false, false, false},
        {8, 0, false, false, false, false, false, false},
        {8 | 16, 0, false, false, false, true, false, false},
        {64 | 128, 2, false, false, false, false, true, false},
        {64 | 128, 3, false, false, false, false, false, true},
        {64 | 128, 1, false, false, false, false, false, false},
        {64, 3, false, false, false, false, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        MeterState cfg = withFeatures(c.features);
        cfg.measType = c.measType;
        DisplayModel m;
        // The offset and setup number labels start lit, so without clearing, the first would pass
        // unearned and the second would fail in rows that expect it dark.
        m.clearDisplay();
        m.showFeatureAnnunciators(cfg);
        EXPECT_TRUE(m.label(lblOffset).visible);
        EXPECT_EQ(m.label(segFwdUnits).visible, c.fwdKey) << c.features;
        EXPECT_EQ(m.label(segRflUnits).visible, c.rflKey) << c.features;
        EXPECT_EQ(m.label(lblSetupNum).visible, c.setupNum) << c.features;
        EXPECT_EQ(m.label(segElemType).visible, c.elemKey) << c.features;
        EXPECT_EQ(m.label(segAverage).visible, c.average) << c.features << "/" << int(c.measType);
        EXPECT_EQ(m.label(segPeak).visible, c.peak) << c.features << "/" << int(c.measType);
        EXPECT_FALSE(m.label(segScale).visible);
    }
}

TEST(DisplayModel, MeasTypeLightsTheModeIndicators) {
    struct {
        std::uint8_t measType;
        bool peak, trueMode, avg;
    } cases[] = {{0, false, false, false}, {1, false, true, true}, {2, false, false, true}, {3, true, false, false}};
    for (const auto& c : cases) {
        DisplayModel m;
        m.showMeasType(3);  // start from something lit
        // Type 1 swaps the peak indicator for indTrue and indAvg, so the call under test has two
        // lit indicators to deal with. Type 0 must put out both, type 2 only indTrue.
        m.showMeasType(1);
        m.showMeasType(c.measType);
        EXPECT_EQ(m.label(indPeak).visible, c.peak) << int(c.measType);
        EXPECT_EQ(m.label(indTrue).visible, c.trueMode) << int(c.measType);
        EXPECT_EQ(m.label(indAvg).visible, c.avg) << int(c.measType);
        EXPECT_TRUE(m.label(indPower).visible);
    }
    // An unknown type leaves the three as they were and still shows "Power".
    DisplayModel m;
    m.showMeasType(3);
    // Unlike type 0, which is known and clears the three indicators, 9 must not touch them.
    m.showMeasType(9);
    EXPECT_TRUE(m.label(indPeak).visible);
    EXPECT_TRUE(m.label(indPower).visible);
}

TEST(DisplayModel, FieldTexts) {
    DisplayModel m;
    MeterState cfg = withFeatures(3);
    cfg.setupNum = -12;
    m.showSetupText(cfg);
    EXPECT_EQ(m.text(txtSetup).text, "-12");
    // The setup number is still -12 in the state, but without the reflected bit its text must be
    // emptied rather than left over.
    cfg.features = 1;
    m.showSetupText(cfg);
    EXPECT_EQ(m.text(txtSetup).text, "");
    const struct {
        double offset;
        // The offset is rounded to two decimals, so -3.456 reads -3.46, and whole values keep
        // their zeros.
        const char* text;
    } offsets[] = {{0.0, "0.00 dB"}, {1.5, "1.50 dB"}, {20.0, "20.00 dB"}, {-3.456, "-3.46 dB"}};
    for (const auto& o : offsets) {
        m.showOffsetText(o.offset);
        EXPECT_EQ(m.text(txtOffset).text, o.text);
    }
}

// Labels and texts draw their revisions from one rising counter, and an item takes a new number
// only when its content really changes. A reader can thus compare a stored number to find what
// needs redrawing.
TEST(DisplayModel, RevisionsMoveOnlyOnRealChanges) {
    DisplayModel m;
    const auto r0 = m.revision();
    m.showAnnunciator(code::fwd);  // visible already
    m.setText(fwdDisplay, "-0.0000");
    EXPECT_EQ(m.revision(), r0);

    const auto noVrx = m.label(segNoVRX).revision;
    const auto fwdText = m.text(fwdDisplay).revision;
    m.showAnnunciator(code::noVRX);
    EXPECT_GT(m.label(segNoVRX).revision, noVrx);
    // Lighting a label must leave the revisions of other items alone.
    EXPECT_EQ(m.text(fwdDisplay).revision, fwdText);
    m.showFwdValue(2, 1.0);
    // Comparing a text with a label makes sense only because they share the counter; the latest
    // change also carries the model's own revision.
    EXPECT_GT(m.text(fwdDisplay).revision, m.label(segNoVRX).revision);
    EXPECT_EQ(m.revision(), m.text(fwdDisplay).revision);
}

}  // namespace
}  // namespace vrx
