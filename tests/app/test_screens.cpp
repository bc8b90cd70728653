// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// Every window of the program at the scale factor and in the palette of this run
// (QT_SCALE_FACTOR; VRX_TEST_DARK=1 for a dark palette): each is shown and saved as a picture
// for a person to look at (artifacts/<variant>/<window>.png), and checked: every text fits
// its widget and stands out from what is behind it, and the picture buttons and the program's
// icon are drawn at the screen's device pixel ratio, not enlarged from small bitmaps.

#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/About.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "display/BigReadoutView.h"
#include "help/HelpViewer.h"
#include "logging/Log.h"
#include "monitor/Monitor.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendView.h"
#include "setups/Password.h"
#include "setups/Setup.h"

namespace vrx {
namespace {

// Names the picture folder from the run's environment, so runs that differ in scale, palette or
// fonts keep separate pictures; equal settings write to the same folder again. Scale 1.5 with the
// dark palette and VRX_TEST_FONTS unset gives "scale-1.5-dark"; an unset scale counts as "1".
QString variant() {
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const QString fonts = qEnvironmentVariable("VRX_TEST_FONTS");
    return QStringLiteral("scale-") + scale + (qEnvironmentVariableIntValue("VRX_TEST_DARK") ? "-dark" : "") +
           (fonts.isEmpty() ? QString() : QStringLiteral("-") + fonts);
}

// WCAG's relative luminance and contrast ratio: 1 (none) to 21 (black on white).
double luminance(const QColor& c) {
    // Undoes the sRGB transfer curve, since the weights below hold for linear light only. The
    // darkest values lie on a straight segment, the rest on a power curve: 0x80 is 0.502 and
    // becomes about 0.216.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The order of the two colours does not matter. The 0.05 added to both sides keeps black from
// dividing by zero and gives the upper limit: 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget's text is drawn on: its own background if it fills one, else the
// nearest ancestor's that does, else the window's.
QColor backgroundBehind(const QWidget* w) {
    // Starts at the widget itself, so one that fills its own background is judged on that colour.
    // The window ends the walk whether or not it sets autoFillBackground.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole());
    // A widget without a parent counts as a window, so the walk normally returns inside the loop.
    return w->palette().color(QPalette::Window);
}

// Takes out the mnemonic marks, which take no room on the widget: "&Open" becomes "Open". Of a
// doubled mark the first stays and the second goes, so "Save && Exit" becomes "Save & Exit".
QString plain(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

// What does not fit or cannot be read, one line each.
std::vector<std::string> textFaults(QWidget* window) {
    // Faults are gathered rather than asserted here, so one run reports all that are found in a
    // window instead of stopping at the first.
    std::vector<std::string> faults;
    auto fault = [&](const QWidget* w, const QString& what) {
        // A widget without an object name is reported by its class name, so naming a widget makes
        // its fault easier to find.
        faults.push_back(
            (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
                .toStdString() +
            ": " + what.toStdString());
    };
    // The search goes through all levels below the window. The branches sort each widget by kind;
    // a kind with no branch is passed over, but its children still get their turn.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Asks whether the widget would show when the window does, so parts hidden for the current
        // state are not measured.
        if (!w->isVisibleTo(window)) continue;
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = plain(label->text());
            // Rich text is left out because its markup would be measured as if it were printed.
            if (text.isEmpty() || label->textFormat() == Qt::RichText) continue;
            // contentsRect() already leaves out the frame; the label's margin lies inside that and
            // has to come off each side as well.
            const QRect room =
                label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
            // Wrapped text is laid out in the width at hand and may come back taller than the
            // room, or wider if a single word does not fit. Unwrapped text is measured as one
            // line.
            const QRect need = label->wordWrap() ? fm.boundingRect(room, Qt::TextWordWrap | label->alignment(), text)
                                                 : fm.boundingRect(text);
            // Height is checked against a full line of the font, not the ink of these letters, so
            // "on" needs as much as "Qg". Wrapped text must fit with all its lines: two lines of
            // 16 in a room 30 high are a fault.
            if (need.width() > room.width() || fm.height() > room.height() ||
                (label->wordWrap() && need.height() > room.height()))
                fault(w, QStringLiteral("\"%1\" needs %2 x %3, has %4 x %5")
                             .arg(text)
                             .arg(need.width())
                             .arg(label->wordWrap() ? need.height() : fm.height())
                             .arg(room.width())
                             .arg(room.height()));
            const double ratio = contrast(label->palette().color(label->foregroundRole()), backgroundBehind(label));
            // 4.5 to 1 is WCAG's AA minimum for text of normal size. It is applied here to large
            // text too.
            if (ratio < 4.5) fault(w, QStringLiteral("\"%1\" contrast %2 : 1").arg(text).arg(ratio, 0, 'f', 1));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString text = plain(button->text());
            // Buttons with a picture and no text have nothing to measure here; the second test
            // looks at their faces.
            if (text.isEmpty()) continue;
            QStyleOptionButton option;
            // initFrom() fills in what any widget has, such as rectangle, state, palette and font
            // metrics. Text and icon belong to the button and must be copied separately.
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            // Check boxes and radio buttons lose part of their width to the indicator, so the
            // style is asked for the area beside it. Every other button is measured as a push
            // button.
            const QStyle::SubElement contents = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                                : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                                 : QStyle::SE_PushButtonContents;
            const QRect room = button->style()->subElementRect(contents, &option, button);
            if (fm.horizontalAdvance(text) > room.width() || fm.height() > room.height())
                fault(w, QStringLiteral("\"%1\" needs %2 x %3, has %4 x %5")
                             .arg(text)
                             .arg(fm.horizontalAdvance(text))
                             .arg(fm.height())
                             .arg(room.width())
                             .arg(room.height()));
        } else if (auto* page = qobject_cast<QTextEdit*>(w)) {
            // A page's text in the colours its style sheet gives, on its own shading or the page.
            const QColor paper = page->palette().color(QPalette::Base);
            // A fragment is a run of text in one character format, so one contrast check covers
            // the whole run.
            for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment part = it.fragment();
                    if (part.text().trimmed().isEmpty()) continue;
                    const QTextCharFormat f = part.charFormat();
                    // A colour set in the document wins. Without one, a link takes the palette's
                    // link colour and other text the normal text colour.
                    const QColor ink = f.foreground().style() != Qt::NoBrush ? f.foreground().color()
                                       : f.isAnchor()                        ? page->palette().color(QPalette::Link)
                                                                             : page->palette().color(QPalette::Text);
                    QColor behind = f.background().style() != Qt::NoBrush ? f.background().color() : paper;
                    if (block.blockFormat().background().style() != Qt::NoBrush)
                        behind = block.blockFormat().background().color();
                    const double ratio = contrast(ink, behind);
                    if (ratio < 4.5)
                        fault(w,
                              QStringLiteral("\"%1\" contrast %2 : 1").arg(part.text().left(30)).arg(ratio, 0, 'f', 1));
                }
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                // Only the width is compared, in the list's own font. The row rectangle comes from
                // the view, so it reflects the list's present size.
                const QListWidgetItem* item = list->item(i);
                const QRect cell = list->visualItemRect(item);
                if (QFontMetrics(list->font()).horizontalAdvance(item->text()) > cell.width())
                    fault(w, QStringLiteral("item \"%1\" wider than its row (%2)").arg(item->text()).arg(cell.width()));
            }
        }
    }
    // Labels side by side must not run into each other ("True" "Avg" read as "TrueAvg"), and
    // none may reach past its parent's edge: each text where its label draws it.
    std::vector<std::pair<const QLabel*, QRect>> drawn;
    // A second pass, because this check needs the places of several labels at once. Each label is
    // compared with those already in the list and then added, so a pair is looked at once.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const QString text = plain(label->text());
        // The placing below assumes one line of plain text, so wrapped and rich labels stay out,
        // as do labels with no parent to measure against.
        if (!label->isVisibleTo(window) || text.isEmpty() || label->textFormat() == Qt::RichText || label->wordWrap() ||
            !label->parentWidget())
            continue;
        const QFontMetrics fm(label->font());
        // Works out where the text lands inside the label from its alignment and direction. Label
        // rectangles may overlap harmlessly as long as their texts do not.
        const QRect inLabel =
            QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                QSize(fm.horizontalAdvance(text), fm.height()), label->contentsRect());
        // Moved into the parent's coordinates, so that labels of one parent can be compared. Text
        // starting 20 into a label placed at x = 100 starts at 120.
        const QRect inParent = inLabel.translated(label->pos());
        // Words of one face on one line need a gap between them: half a space at least (a
        // unit beside its number, in a face of its own, may stand close).
        const int gap = (fm.horizontalAdvance(QLatin1Char(' ')) + 1) / 2;
        // Half a space, rounded up: a space 5 wide gives a gap of 3. Both sides are widened, so it
        // does not matter which of two labels was found first.
        const QRect spaced = inParent.adjusted(-gap, 0, gap, 0);
        // The edge check uses the text without the gap: text may touch its parent's edge but not
        // cross it.
        if (!label->parentWidget()->rect().contains(inParent))
            fault(label, QStringLiteral("\"%1\" reaches past the edge of its window").arg(text));
        // Only labels with the same parent share coordinates, so others are not compared. With
        // equal fonts the widened rectangle counts, with different fonts just the text itself.
        for (const auto& [other, rect] : drawn)
            if (other->parentWidget() == label->parentWidget() &&
                rect.intersects(other->font() == label->font() ? spaced : inParent))
                fault(label, QStringLiteral("\"%1\" runs into \"%2\"").arg(text, plain(other->text())));
        drawn.emplace_back(label, inParent);
    }
    return faults;
}

// Ten minutes at two samples a second, 47 W forward and 1 W reflected, with a gap and an
// over-range spell, as the display cycle would record them.
void feedMonitor() {
    // 1200 samples 500 ms apart fill the 600,000 ms up to now; the last one lies half a second
    // back.
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 600'000;
    for (int i = 0; i < 1200; ++i) {
        StoreSample s;
        s.utcMs = start + i * 500;
        // Samples 400 to 459 make a gap of 30 s that begins 3 min 20 s in; samples 800 to 819 make
        // a 10 s spell from 6 min 40 s. The two do not overlap.
        const bool gap = i >= 400 && i < 460;
        const bool over = i >= 800 && i < 820;
        s.flags = gap ? 0 : (sampleData | sampleHasFwd | sampleHasRfl);
        // One full swing takes about 251 samples, a little over two minutes, so the first value
        // moves between 46.25 and 48.25 and the curve is not a flat line.
        const float wobble = static_cast<float>(std::sin(i / 40.0));
        s.values = {47.25f + wobble, 46.74f, 1.06f + 0.1f * wobble, 30.25f, 97.8f, 0.15f, 1.352f, -16.47f};
        if (over) {
            s.flags |= sampleOverRange | sampleFwdOverRange;
            // Above the full scale of 100 set below, to agree with the over-range flags.
            s.values[0] = 120.0f;
        }
        // A gap sample is still added, with no flags and no numbers, so the time series itself
        // stays evenly spaced.
        if (gap) s.values.fill(std::numeric_limits<float>::quiet_NaN());
        monitorSession().live.scale = {100.0, 10.0};
        monitorSession().live.add(s);
    }
    // Two alarm limits, and an alarm active over the over-range spell.
    monitorSession().alarmLines = [] {
        return std::vector<AlarmLine>{{chVswr, 1.36, "VSWR above 1.36"}, {chRflPower, 1.12, "Reflected above 1.12 W"}};
    };
    // Each call hands over the whole set of active alarms with its time. The empty set ends the
    // alarm at 415 s, 5 s after the over-range spell is over.
    monitorSession().events.setActiveAlarms({"Forward power above 100 W"}, start + 800 * 500);
    monitorSession().events.setActiveAlarms({}, start + 830 * 500);
}

// The panel reading a meter with every feature, as the main window shows it; measType as
// the meter says (2 average power, 1 true average power).
void panelReading(std::uint8_t measType = 2) {
    // The meter's state is written straight into the main form, so no device is needed. It has to
    // be complete before the display cycle below runs.
    MeterState& m = frmMain->meter;
    m.features = 0xFF;
    m.fwdFullScale = 100.0f;
    m.rflFullScale = 10.0f;
    m.setDynRange(30.0);
    m.elemType = 1;
    m.measType = measType;
    m.offset = 1.5f;
    m.setupNum = 7;
    m.commState = commData;
    const LinkReadings reading{47.25, 1.06, true};
    // Stopped first, so that the timer's own ticks do not come between the readings fed by hand.
    // renderTick() then brings the panel up to date without waiting.
    frmMain->displayTimer->stop();
    for (int i = 0; i < 3; ++i) frmMain->displayCycle.displayTimerTimer(reading);
    frmMain->renderTick();
}

// One case of the parameterised test. The name serves both as picture file name and as test name,
// so it must be unique and hold only letters, digits and underscores.
struct Screen {
    const char* name;
    // Returning null makes the test fail at its first assertion.
    std::function<QWidget*()> show;  // shows the window, returns it
};

// Shared by the parameterised test and the plain one below. GetParam() may be called only in the
// former; GoogleTest aborts if a TEST_F asks for it.
class Screens : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        // Messages are swallowed from before the forms are created until after they are destroyed,
        // so both steps run with the silent sink in place.
        previous_ = setMessageSink([](const std::string&, const std::string&) {});
        createForms();
    }
    void TearDown() override {
        // The forms go first and the earlier sink comes back last, the reverse of SetUp().
        destroyForms();
        setMessageSink(std::move(previous_));
    }
    MessageSink previous_;
};

TEST_P(Screens, TextsFitAndRead) {
    QWidget* window = GetParam().show();
    ASSERT_NE(window, nullptr);
    // The native window may not exist yet, hence the null check. Going on before it is exposed
    // would measure and picture an unfinished layout, so a timeout ends the test.
    ASSERT_TRUE(test::waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    // Lets layout and paint events still in the queue take effect before anything is measured.
    QApplication::processEvents();
    const QString dir = QStringLiteral(VRX_ARTIFACT_DIR "/") + variant();
    QDir().mkpath(dir);
    // Taken and saved before the texts are checked, so a window with faults leaves its picture
    // too.
    const QPixmap shot = window->grab();
    EXPECT_TRUE(shot.save(dir + "/" + GetParam().name + ".png"));
    // The picture must be in device pixels: at a ratio of 1.5, a window of 800 x 600 gives 1200 x
    // 900.
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), window->devicePixelRatioF());

    for (const std::string& fault : textFaults(window)) ADD_FAILURE() << fault;
}

// Each entry prepares its state, shows its window and returns it. The first one shows nothing
// itself and relies on the main window being up after SetUp(). Tests get names such as
// Windows/Screens.TextsFitAndRead/main_reading.
INSTANTIATE_TEST_SUITE_P(Windows, Screens,
                         ::testing::Values(Screen{"main", [] { return static_cast<QWidget*>(frmMain); }},
                                           // A meter with every feature, reading: readouts, units, modes, key labels.
                                           Screen{"main_reading",
                                                  [] {
                                                      panelReading();
                                                      return static_cast<QWidget*>(frmMain);
                                                  }},
                                           // "True" "Avg" "Power" side by side.
                                           Screen{"main_true_avg",
                                                  [] {
                                                      panelReading(1);
                                                      return static_cast<QWidget*>(frmMain);
                                                  }},
                                           Screen{"frequency",
                                                  [] {
                                                      logFreqForm()->show();
                                                      return static_cast<QWidget*>(frmLogFreq);
                                                  }},
                                           Screen{"editor",
                                                  [] {
                                                      setupForm()->show();
                                                      return static_cast<QWidget*>(frmSetup);
                                                  }},
                                           Screen{"password",
                                                  [] {
                                                      passwordForm()->setVerifyShown(true);
                                                      frmPassword->setSubject(QStringLiteral("Locks setup 20 (TX1)"));
                                                      frmPassword->show();
                                                      return static_cast<QWidget*>(frmPassword);
                                                  }},
                                           Screen{"about",
                                                  [] {
                                                      aboutForm()->refreshVersionTexts();
                                                      frmAbout->show();
                                                      return static_cast<QWidget*>(frmAbout);
                                                  }},
                                           // Ten minutes of readings with a gap and an over-range spell.
                                           Screen{"monitor",
                                                  [] {
                                                      // The samples and alarms are in the session before
                                                      // the window opens, so its first drawing already has
                                                      // them.
                                                      feedMonitor();
                                                      showMonitor();
                                                      return static_cast<QWidget*>(frmMonitor);
                                                  }},
                                           Screen{"bigreadout",
                                                  [] {
                                                      panelReading();
                                                      showBigReadout();
                                                      return static_cast<QWidget*>(frmBigReadout);
                                                  }},
                                           // Every state word and three alarms at once, in a 4:3 window.
                                           Screen{"bigreadout_states",
                                                  [] {
                                                      // Follows the steps of panelReading(), but with the
                                                      // no-sensor state and empty readings.
                                                      frmMain->displayTimer->stop();
                                                      frmMain->meter.commState = commNoSensor;
                                                      for (int i = 0; i < 3; ++i)
                                                          frmMain->displayCycle.displayTimerTimer(LinkReadings{});
                                                      frmMain->renderTick();
                                                      showBigReadout();
                                                      // The two callbacks replace the live sources with
                                                      // fixed answers. They are set once the window is
                                                      // there, and refresh() comes last so that it works
                                                      // with both and with the new size.
                                                      frmBigReadout->reconnecting = [] { return true; };
                                                      frmBigReadout->activeAlarms = [] {
                                                          return std::vector<std::string>{
                                                              "No Sensor lasting longer than 10 s: 42.0 s",
                                                              "VSWR above 2: 2.333 (held)",
                                                              "Forward power below 0.5 W: 0.21 W (acknowledged)"};
                                                      };
                                                      frmBigReadout->resize(800, 600);
                                                      frmBigReadout->refresh();
                                                      return static_cast<QWidget*>(frmBigReadout);
                                                  }},
                                           Screen{"help",
                                                  []() -> QWidget* {
                                                      // The return type is spelled out because the two
                                                      // returns differ in type. If the help cannot be
                                                      // shown, the null result fails the test.
                                                      if (!showHelpContents()) return nullptr;
                                                      return helpViewer();
                                                  }}),
                         [](const auto& param) { return std::string(param.param.name); });

// Drawn at the ratio asked for: a bitmap made for one ratio would come back at its own size.
TEST_F(Screens, PictureButtonsAndTheIconAreDrawnAtTheDevicePixelRatio) {
    const qreal dpr = frmMain->devicePixelRatioF();
    for (QPushButton* b :
         {frmMain->btnScale, frmMain->btnFwdUnits, frmMain->btnRflUnits, frmMain->btnElemType, frmMain->btnAvgPeak}) {
        SCOPED_TRACE(b->objectName().toStdString());
        // Fixed ratios are tried besides the window's own, so a run at scale 1 also finds a face
        // that cannot be drawn larger.
        for (qreal ratio : {1.0, 1.5, 2.0, dpr}) {
            // The size asked for is in logical pixels, the result in device pixels: 24 x 24 at 1.5
            // must come back as 36 x 36.
            const QPixmap pm = b->icon().pixmap(b->iconSize(), ratio);
            EXPECT_EQ(pm.size(), (QSizeF(b->iconSize()) * ratio).toSize()) << ratio;
        }
        // The face reads on the button: its ink stands out from the button's colour.
        const QImage face = b->icon().pixmap(b->iconSize(), dpr).toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor button = b->palette().color(QPalette::Button);
        // 1 is the lowest contrast there is, so a face with no solid pixel stays at 1 and fails.
        double best = 1;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QColor c = face.pixelColor(x, y);
                // Faint pixels at smoothed edges are passed over, since on screen they mix with
                // the button's colour. The best solid pixel decides.
                if (c.alpha() > 200) best = std::max(best, contrast(c, button));
            }
        EXPECT_GE(best, 4.5);
    }
    const QIcon icon = QApplication::windowIcon();
    // Sizes are multiplied by the ratio as above: side 24 at 1.5 must give 36. An application
    // without an icon fails, as its pixmap is empty.
    for (int side : {16, 24, 32, 48, 64})
        EXPECT_EQ(icon.pixmap(QSize(side, side), dpr).size(), (QSizeF(side, side) * dpr).toSize()) << side;
}

}  // namespace
}  // namespace vrx

// GoogleTest goes first and takes its own options out of the arguments before the application
// reads them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt picks its platform plugin while the application object is built, so this must come before
    // it. A platform already chosen is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vrx::Application app(argc, argv);
    if (qEnvironmentVariableIntValue("VRX_TEST_DARK")) {
        // A dark desktop theme as Qt's own style shows it.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Set after the style, which brings a palette of its own, and before any form exists, so
        // all windows start out dark.
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
        dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
        dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
        dark.setColor(QPalette::BrightText, Qt::red);
        dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::Link, QColor(0x6a, 0xb0, 0xff));
        dark.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xe8));
        dark.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
        // setColor() without a group sets all groups, so the disabled greys must follow the
        // general colours or be overwritten. This grey reaches about 3.5 to 1 on the window
        // colour, below the limit in textFaults().
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
        QApplication::setPalette(dark);
    }
    // There is no exec(): events are handled only while a test pumps them, as processEvents()
    // does. The application object outlives all tests.
    return RUN_ALL_TESTS();
}
