#include "display/DisplayCycle.h"
#include "display/PanelView.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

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

TEST_F(PanelViewTest, CreatesOneNamedWidgetPerEntryAtItsPlace) {
    for (int i = 0; i < labelCount; ++i) {
        const auto& entry = model.label(static_cast<LabelId>(i));
        const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
        auto* w = window.findChild<QLabel*>(name);
        ASSERT_NE(w, nullptr) << entry.name;
        EXPECT_EQ(w, view.label(static_cast<LabelId>(i)));
        EXPECT_EQ(w->x(), entry.place.left) << entry.name;
        EXPECT_EQ(w->y(), entry.place.top) << entry.name;
        EXPECT_GE(w->width(), entry.place.width) << entry.name;
        EXPECT_EQ(w->text(), QString::fromUtf8(entry.caption.data(), qsizetype(entry.caption.size())));
        EXPECT_EQ(!w->isHidden(), entry.visible) << entry.name;
        // No caption is cut by the face standing in for the original one.
        if (entry.look != Look::keyLabel) {
            EXPECT_GE(w->width(), QFontMetrics(w->font()).horizontalAdvance(w->text())) << entry.name;
        }
    }
    auto* fwd = window.findChild<QLabel*>("fwdDisplay");
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(fwd->geometry(), QRect(74, 54, 257, 90));
    EXPECT_EQ(fwd->text(), "-0.0000");
    EXPECT_TRUE(fwd->alignment() & Qt::AlignRight);
    EXPECT_EQ(view.label(segFu)->text(), QString(QChar(0xB5)));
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
    EXPECT_NE(key->palette().color(QPalette::WindowText), key->palette().color(QPalette::Window));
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
