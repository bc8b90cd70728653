// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/DisplayCycle.h"
#include "display/PanelView.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace vrx {
namespace {

class PanelViewTest : public ::testing::Test {
protected:
    // Like the main window's client area, which draws in the button face.
    PanelViewTest() : view(&prepared(window), model) { window.resize(419, 430); }

    static QWidget& prepared(QWidget& w) {
        w.setAutoFillBackground(true);
        w.setBackgroundRole(QPalette::Button);
        return w;
    }

    QWidget window;
    DisplayModel model;
    PanelView view;
};

// Key labels and texts keep their box; the other labels grow where this face makes their
// caption longer or taller than the box, so that it is never cut.
enum class Box { exact, fits };

struct PanelEntry {
    const char* name;
    int id;               // LabelId, or -1 for a text
    const char* caption;  // UTF-8; a text's starting text
    int left, top, width, height;
    Box box;
    int pixels;
    bool bold;
    bool visible;
};

// The panel as the front panel has it, written out here rather than read back from the
// model, so that a wrong place, caption or look in the model's table shows: every look, the
// readouts and field texts, units under both readouts, and the annunciators that matter.
constexpr PanelEntry panelEntries[] = {
    // Key labels: inverse video, exactly their box.
    {"segFwdUnits", segFwdUnits, "Fwd Units", 113, 328, 49, 41, Box::exact, 11, true, false},
    {"segElemType", segElemType, "Element Type", 265, 328, 49, 41, Box::exact, 11, true, false},
    {"segAverage", segAverage, "Average", 340, 328, 49, 17, Box::exact, 11, true, false},
    {"segPeak", segPeak, "Peak", 340, 352, 49, 17, Box::exact, 11, true, false},
    // Units under the forward readout.
    {"segFu", segFu, "\xC2\xB5", 275, 150, 6, 13, Box::fits, 11, false, false},
    {"segFW", segFW, "W", 282, 150, 11, 13, Box::fits, 11, false, false},
    {"segFKW", segFKW, "KW", 325, 150, 18, 13, Box::fits, 11, false, false},
    {"segFdbm", segFdbm, "dBm", 244, 150, 21, 13, Box::fits, 11, false, false},
    {"segFMatch", segFMatch, "Match Eff %", 74, 150, 57, 13, Box::fits, 11, false, false},
    {"segFVSWR", segFVSWR, "VSWR", 161, 150, 33, 13, Box::fits, 11, false, false},
    // Units under the reflected readout.
    {"segRu", segRu, "\xC2\xB5", 275, 254, 6, 13, Box::fits, 11, false, false},
    {"segRmw", segRmw, "mW", 300, 254, 19, 13, Box::fits, 11, false, false},
    {"segRdbm", segRdbm, "dBm", 244, 254, 21, 13, Box::fits, 11, false, false},
    {"segRRL", segRRL, "RL", 222, 254, 14, 13, Box::fits, 11, false, false},
    {"segRRho", segRRho, "Rho", 136, 254, 20, 13, Box::fits, 11, false, false},
    // Legends and status.
    {"segFwd", segFwd, "Fwd", 32, 101, 20, 13, Box::fits, 11, false, true},
    {"segRfl", segRfl, "Rfl", 64, 205, 13, 13, Box::fits, 11, false, true},
    {"segOverRange", segOverRange, "Overrange", 328, 189, 50, 13, Box::fits, 11, false, true},
    {"lblOffset", lblOffset, "Offset", 38, 302, 41, 13, Box::fits, 11, false, true},
    {"lblSetupNum", lblSetupNum, "Setup #", 251, 302, 41, 13, Box::fits, 11, false, true},
    {"segNoSensor", segNoSensor, "No Sensor", 336, 80, 75, 20, Box::fits, 16, false, false},
    {"segNoVRX", segNoVRX, "No VRX", 336, 56, 59, 20, Box::fits, 16, false, false},
    // Mode indicators.
    {"indPeak", indPeak, "Peak", 32, 8, 86, 45, Box::fits, 32, true, false},
    {"indTrue", indTrue, "True", 120, 8, 79, 45, Box::fits, 32, true, false},
    {"indPower", indPower, "Power", 272, 8, 109, 45, Box::fits, 32, true, false},
    // The readouts and the field texts.
    {"fwdDisplay", -1, "-0.0000", 74, 54, 257, 90, Box::exact, 64, true, true},
    {"rflDisplay", -1, "-0.0000", 106, 174, 192, 68, Box::exact, 48, true, true},
    {"txtSetup", -1, "", 299, 302, 35, 13, Box::exact, 11, false, true},
    {"txtOffset", -1, "", 86, 302, 67, 13, Box::exact, 11, false, true},
};

TEST_F(PanelViewTest, WidgetsHaveTheFrontPanelsPlacesCaptionsAndLooks) {
    // One widget per label (37) and per text (4).
    EXPECT_EQ(window.findChildren<QLabel*>().size(), 41);
    for (const PanelEntry& e : panelEntries) {
        auto* w = window.findChild<QLabel*>(QString::fromLatin1(e.name));
        ASSERT_NE(w, nullptr) << e.name;
        if (e.id >= 0) {
            EXPECT_EQ(w, view.label(static_cast<LabelId>(e.id))) << e.name;
        }
        EXPECT_EQ(w->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(w->x(), e.left) << e.name;
        EXPECT_EQ(w->y(), e.top) << e.name;
        if (e.box == Box::exact) {
            EXPECT_EQ(w->width(), e.width) << e.name;
            EXPECT_EQ(w->height(), e.height) << e.name;
        } else {
            const QFontMetrics fm(w->font());
            EXPECT_EQ(w->width(), std::max(e.width, fm.horizontalAdvance(w->text()) + 1)) << e.name;
            EXPECT_EQ(w->height(), std::max(e.height, fm.height())) << e.name;
        }
        EXPECT_EQ(w->font().pixelSize(), e.pixels) << e.name;
        EXPECT_EQ(w->font().bold(), e.bold) << e.name;
        EXPECT_EQ(!w->isHidden(), e.visible) << e.name;
    }
    auto* fwd = window.findChild<QLabel*>("fwdDisplay");
    ASSERT_NE(fwd, nullptr);
    EXPECT_TRUE(fwd->alignment() & Qt::AlignRight);
}

TEST_F(PanelViewTest, LooksOfTheDisplayArea) {
    EXPECT_EQ(view.text(fwdDisplay)->font().pixelSize(), 64);
    EXPECT_TRUE(view.text(fwdDisplay)->font().bold());
    EXPECT_EQ(view.text(rflDisplay)->font().pixelSize(), 48);
    EXPECT_EQ(view.label(indPower)->font().pixelSize(), 32);
    EXPECT_EQ(view.label(segNoVRX)->font().pixelSize(), 16);
    EXPECT_EQ(view.label(segFW)->font().pixelSize(), 11);
    // Readout digits all have one width, so the figures do not jump.
    const QFontMetrics fm(view.text(fwdDisplay)->font());
    for (QChar d : QStringLiteral("123456789")) EXPECT_EQ(fm.horizontalAdvance(d), fm.horizontalAdvance('0'));
    // Key labels in inverse video.
    QLabel* key = view.label(segFwdUnits);
    EXPECT_TRUE(key->autoFillBackground());
    EXPECT_TRUE(key->font().bold());
    EXPECT_EQ(key->palette().color(QPalette::Window), window.palette().color(QPalette::WindowText));
    const QColor box = window.palette().color(QPalette::WindowText);
    EXPECT_EQ(key->palette().color(QPalette::WindowText), keyLabelInk(box));
    EXPECT_NE(keyLabelInk(box), box);
    // The light grey on a dark box; on a dark theme's light box, a dark grey.
    EXPECT_EQ(keyLabelInk(Qt::black), QColor(180, 180, 180));
    EXPECT_LT(keyLabelInk(QColor(0xe8, 0xe8, 0xe8)).lightnessF(), 0.5);
    // As drawn: the box's corner in the window-text colour.
    key->show();
    const QImage picture = key->grab().toImage();
    EXPECT_EQ(picture.pixelColor(1, 1), window.palette().color(QPalette::WindowText));
}

TEST_F(PanelViewTest, RenderShowsTheModelAndTouchesOnlyChangedWidgets) {
    model.clearDisplay();
    model.showAnnunciator(code::noVRX);
    view.render(model);
    EXPECT_FALSE(view.label(segNoVRX)->isHidden());
    EXPECT_TRUE(view.label(segFwd)->isHidden());
    EXPECT_EQ(view.text(fwdDisplay)->text(), "");
    EXPECT_EQ(view.render(model), 0);

    // Tamper with two widgets behind the view's back: a render after an unrelated change must
    // leave them alone, so it proves which widgets were written.
    view.text(rflDisplay)->setText("untouched");
    view.label(segOverRange)->setVisible(true);
    model.showFwdValue(2, 25.0);
    model.showFwdUnit(unitW);
    EXPECT_EQ(view.render(model), 2);
    EXPECT_EQ(view.text(fwdDisplay)->text(), "25.00");
    EXPECT_FALSE(view.label(segFW)->isHidden());
    EXPECT_EQ(view.text(rflDisplay)->text(), "untouched");
    EXPECT_FALSE(view.label(segOverRange)->isHidden());

    model.showRflValue(3, 1.0);
    view.render(model);
    EXPECT_EQ(view.text(rflDisplay)->text(), "1.000");
}

TEST_F(PanelViewTest, ADifferentModelIsDrawnWhole) {
    DisplayModel other;
    other.clearDisplay();
    other.showAnnunciator(code::noSensor);
    view.render(other);
    EXPECT_FALSE(view.label(segNoSensor)->isHidden());
    EXPECT_TRUE(view.label(segFwd)->isHidden());
    EXPECT_EQ(view.text(fwdDisplay)->text(), "");
}

TEST_F(PanelViewTest, WideReadoutShrinksInsteadOfLosingDigits) {
    model.showFwdValue(3, 19999.0);  // "19999.000"
    view.render(model);
    QLabel* fwd = view.text(fwdDisplay);
    EXPECT_EQ(fwd->text(), "19999.000");
    EXPECT_LE(QFontMetrics(fwd->font()).horizontalAdvance(fwd->text()), fwd->width());
    model.showFwdValue(2, 25.0);
    view.render(model);
    EXPECT_EQ(fwd->font().pixelSize(), 64);
}

TEST_F(PanelViewTest, MirrorsADisplayCycle) {
    MeterState state;
    state.features = 3;
    state.fwdFullScale = 100.0f;
    state.rflFullScale = 10.0f;
    state.setDynRange(30.0);
    state.commState = commData;
    RegionalSettings regional;
    regional.decimalSeparator = ",";
    DisplayCycle cycle(state, regional);
    LinkReadings link{25.0, 1.0, true};
    QWidget area;
    PanelView panel(&area, cycle.model());
    cycle.displayTimerTimer(link);
    panel.render(cycle.model());
    EXPECT_EQ(panel.text(fwdDisplay)->text(), "25,00");
    EXPECT_EQ(panel.text(rflDisplay)->text(), "1,000");
    EXPECT_EQ(panel.text(txtOffset)->text(), "0,00 dB");
    EXPECT_FALSE(panel.label(segFW)->isHidden());
    EXPECT_FALSE(panel.label(segRW)->isHidden());
    EXPECT_TRUE(panel.label(segOverRange)->isHidden());
    EXPECT_TRUE(panel.label(segNoVRX)->isHidden());
    cycle.displayTimerTimer(link);
    EXPECT_EQ(panel.render(cycle.model()), 0);
    EXPECT_EQ(QFontInfo(panel.text(fwdDisplay)->font()).family(), "Liberation Sans");

    // A picture of the panel in the build tree, to look at.
    area.resize(419, 430);
    area.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/panel-data.png"));
}

}  // namespace
}  // namespace vrx

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
