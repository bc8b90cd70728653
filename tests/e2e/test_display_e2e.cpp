// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The front panel of the real main window mirroring the simulated meter: readouts and
// annunciators as the meter's readings, no-sensor report, over-range and silence drive them.
// Pictures of the panel in each state are saved in the build tree.

#include "SimHarness.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "app/Forms.h"
#include "app/Ui.h"
#include "channel/MeterChannel.h"

namespace vrx {
namespace {

using e2e::MessageRecorder;
using e2e::SimHarness;
using e2e::waitUntil;

QLabel* panelLabel(const char* name) { return frmMain->clientArea->findChild<QLabel*>(QString::fromLatin1(name)); }

bool lit(const char* name) {
    QLabel* l = panelLabel(name);
    return l && !l->isHidden();
}

std::string shownText(const char* name) {
    QLabel* l = panelLabel(name);
    return l ? l->text().toStdString() : std::string("(no label)");
}

// A number as the readouts write it under the program's regional settings.
std::string local(std::string text) {
    const std::string& sep = frmMain->regional.decimalSeparator;
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, sep);
    return text;
}

void savePicture(const char* state) {
    frmMain->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/panel-%1.png").arg(QLatin1String(state)));
}

class DisplayE2E : public ::testing::Test {
protected:
    void SetUp() override {
        sim.withSim([](MeterSim& m) {
            m.setConfig("Features", "3");
            m.setConfig("fwdFullScale", "100");
            m.setConfig("fwdRflRatio", "10");
            m.setConfig("DynRange", "30");
            m.setConfig("setupNum", "4");
            m.setReadings(25.0, 1.0);
        });
        createForms();
    }
    void TearDown() override { destroyForms(); }

    bool showsReading(const std::string& fwd) {
        return waitUntil([&] { return shownText("fwdDisplay") == local(fwd); });
    }

    MessageRecorder recorder;
    SimHarness sim;
};

TEST_F(DisplayE2E, PanelMirrorsTheMeter) {
    // Before a port is chosen the first tick shows "No VRX" on an empty panel.
    ASSERT_TRUE(waitUntil([] { return lit("segNoVRX"); }));
    EXPECT_EQ(shownText("fwdDisplay"), "");
    EXPECT_FALSE(lit("segFwd"));
    EXPECT_TRUE(frmMain->btnSetup->isHidden());
    savePicture("novrx");

    frmMain->COM11->trigger();
    ASSERT_TRUE(showsReading("25.00"));
    EXPECT_EQ(shownText("rflDisplay"), local("1.000"));
    for (const char* on :
         {"segFwd", "segRfl", "segFW", "segRW", "segFwdUnits", "segRflUnits", "lblOffset", "lblSetupNum"})
        EXPECT_TRUE(lit(on)) << on;
    for (const char* off : {"segNoVRX", "segNoSensor", "segOverRange", "segFmw", "segFu", "segScale"})
        EXPECT_FALSE(lit(off)) << off;
    EXPECT_EQ(shownText("txtSetup"), "4");
    EXPECT_EQ(shownText("txtOffset"), local("0.00") + " dB");
    EXPECT_FALSE(frmMain->btnSetup->isHidden());
    EXPECT_FALSE(frmMain->btnSetup->isEnabled());
    EXPECT_TRUE(frmMain->btnOffset->isHidden());
    savePicture("data");

    // The forward key steps to match efficiency: rho 0.2 gives 96.0 %.
    frmMain->btnFwdUnits->click();
    ASSERT_TRUE(showsReading("96.0"));
    EXPECT_TRUE(lit("segFMatch"));
    EXPECT_FALSE(lit("segFW"));
    EXPECT_FALSE(lit("segFwd"));
    for (int i = 0; i < 5; ++i) frmMain->btnFwdUnits->click();
    ASSERT_TRUE(showsReading("25.00"));

    // Over full scale but within 1.2 times: shown, "Overrange" lit; beyond: blank.
    sim.setReadings(110.0, 1.0);
    ASSERT_TRUE(showsReading("110.00"));
    EXPECT_TRUE(lit("segOverRange"));
    savePicture("overrange");
    sim.setReadings(130.0, 1.0);
    ASSERT_TRUE(showsReading("- - - - -"));
    EXPECT_TRUE(lit("segOverRange"));
    EXPECT_EQ(shownText("rflDisplay"), local("1.000"));
    savePicture("blank");

    // No sensor: "No Sensor" on an empty panel, "KNT Setup" enabled. The forward readout
    // shows match efficiency going in.
    sim.setReadings(25.0, 1.0);
    frmMain->btnFwdUnits->click();
    ASSERT_TRUE(showsReading("96.0"));
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = true; });
    ASSERT_TRUE(waitUntil([] { return lit("segNoSensor"); }));
    EXPECT_EQ(shownText("fwdDisplay"), "");
    EXPECT_EQ(shownText("rflDisplay"), "");
    EXPECT_FALSE(lit("segNoVRX"));
    EXPECT_TRUE(frmMain->btnSetup->isEnabled());
    savePicture("nosensor");

    // The sensor back: both readouts in the units they had before the spell.
    sim.setFaults([](MeterSim::Faults& f) { f.noSensor = false; });
    sim.setReadings(50.0, 2.0);
    ASSERT_TRUE(waitUntil([] { return !lit("segNoSensor"); }));
    ASSERT_TRUE(showsReading("96.0"));
    EXPECT_TRUE(lit("segFMatch"));
    EXPECT_FALSE(lit("segFu"));
    EXPECT_EQ(shownText("rflDisplay"), local("2.000"));
    EXPECT_TRUE(lit("segRW"));
    EXPECT_TRUE(lit("segRfl"));
    savePicture("sensorback");

    // Silence: the link is lost and the panel returns to "No VRX".
    sim.setFaults([](MeterSim::Faults& f) { f.silent = true; });
    ASSERT_TRUE(waitUntil([] { return lit("segNoVRX"); }, 10000));
    EXPECT_EQ(shownText("fwdDisplay"), "");
    EXPECT_FALSE(frmMain->btnSetup->isEnabled());
    savePicture("silent");
    EXPECT_TRUE(recorder.messages().size() <= 1u);  // only the port prompt
}

// Each display tick comes just after the reply of its poll: every reply sets the tick due as
// soon as it has been handled, and between two ticks there is exactly one reply, so every tick
// shows the reading just answered. It holds from link-up on, and again after a "!" in a reply
// made the link read the configuration and restart its polling.
TEST_F(DisplayE2E, EveryTickShowsTheReplyOfItsPoll) {
    int replies = 0;
    bool tickDueNext = false;
    int inStep = 0;  // ticks in a row that came so, one after another
    // After the main window's own handler of the reply.
    QObject::connect(frmComm, &MeterChannel::dataReplyArrived, frmMain, [&] {
        ++replies;
        tickDueNext = frmMain->displayTimer->remainingTime() == 0;
    });
    QObject::connect(frmMain->displayTimer, &QTimer::timeout, frmMain, [&] {
        inStep = replies == 1 && tickDueNext ? inStep + 1 : 0;
        replies = 0;
    });
    frmMain->COM11->trigger();
    ASSERT_TRUE(waitUntil([&] { return inStep >= 6; }, 20000));
    sim.clearReceived();
    sim.setFaults([](MeterSim::Faults& f) { f.bangInData = true; });
    ASSERT_TRUE(waitUntil([&] { return sim.received().find('C') != std::string::npos; }, 10000));
    sim.setFaults([](MeterSim::Faults& f) { f.bangInData = false; });
    inStep = 0;
    ASSERT_TRUE(waitUntil([&] { return inStep >= 6; }, 30000));
}

TEST_F(DisplayE2E, MeterWithoutReflectedMeasurement) {
    sim.withSim([](MeterSim& m) {
        m.setConfig("Features", "1");
        m.setReadings(25.0, 6.0);  // second value: the meter's range number
    });
    frmMain->COM11->trigger();
    // The first reading has no range yet (0 under "W"); from the second on W with 2 decimals.
    ASSERT_TRUE(showsReading("25.00"));
    EXPECT_TRUE(lit("segFW"));
    EXPECT_FALSE(lit("segRfl"));
    EXPECT_FALSE(lit("segRflUnits"));
    EXPECT_EQ(shownText("txtSetup"), "");
    EXPECT_TRUE(frmMain->btnSetup->isHidden());
    frmMain->btnFwdUnits->click();
    ASSERT_TRUE(showsReading("43.98"));
    EXPECT_TRUE(lit("segFdbm"));
    frmMain->btnRflUnits->click();  // does nothing on this meter
    frmMain->btnFwdUnits->click();
    ASSERT_TRUE(showsReading("25.00"));
}

}  // namespace
}  // namespace vrx
