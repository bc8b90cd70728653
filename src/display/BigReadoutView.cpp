// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/BigReadoutView.h"

#include "display/PanelView.h"

#include <QAction>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QLabel>

#include <algorithm>

namespace vrx {

namespace {

// Draws the panel's readings large in a resizable window of plain labels. While the window is
// shown it is subscribed to the channel's samples; each sample makes it build fresh content from
// the display model and the two optional callbacks, and lay the labels out again when that content
// changed. Layout works from the stored content, so a resize or a palette change repeats it
// without reading the model. Sizes come from the font measured at 100 pixels, handed to the layout
// function as per-pixel ratios.
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The floor of 6 keeps a zero or negative size, as an absent row has, from reaching
// setPixelSize(), which accepts only positive values.
QFont sized(QFont f, int pixels) {
    f.setPixelSize(std::max(6, pixels));
    return f;
}

// The largest size up to `pixels` at which `text` fits `width`.
int fitting(const QFont& font, const QString& text, int pixels, int width) {
    if (text.isEmpty()) return pixels;
    // Width is taken as proportional to font size, so one measurement at 100 pixels is enough. The
    // pixel taken off covers rounding: text 1250 wide at 100 is 12.5 per pixel, so a width of 600
    // gives 48 - 1 = 47.
    const double advance = QFontMetricsF(sized(font, 100)).horizontalAdvance(text) / 100.0;
    return advance > 0 ? std::min(pixels, static_cast<int>(width / advance) - 1) : pixels;
}

}  // namespace

BigReadoutView::BigReadoutView(SampleStream& samples, const DisplayModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), samples_(samples), model_(model) {
    setObjectName(QStringLiteral("frmBigReadout"));
    setWindowTitle(QStringLiteral("VRXTool Big Readout"));
    setAutoFillBackground(true);
    // Qt delivers the resize event of a hidden widget only before it is shown, so place() does not
    // run until the labels below exist.
    resize(960, 540);
    setMinimumSize(320, 180);
    auto label = [this](const char* name, Qt::Alignment align) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(align);
        return l;
    };
    modesLabel = label("modesLabel", Qt::AlignLeft | Qt::AlignVCenter);
    fwdValue = label("fwdValue", Qt::AlignRight | Qt::AlignBottom);
    fwdUnit = label("fwdUnit", Qt::AlignLeft | Qt::AlignBottom);
    rflValue = label("rflValue", Qt::AlignRight | Qt::AlignBottom);
    rflUnit = label("rflUnit", Qt::AlignLeft | Qt::AlignBottom);
    stateLabel = label("stateLabel", Qt::AlignCenter);
    for (std::size_t i = 0; i < alarmLabels.size(); ++i)
        alarmLabels[i] = label(("alarmLabel" + std::to_string(i)).c_str(), Qt::AlignCenter);

    auto* fullScreen = new QAction(QStringLiteral("Full Screen"), this);
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreen, &QAction::triggered, this, [this] { isFullScreen() ? showNormal() : showFullScreen(); });
    addAction(fullScreen);
    auto* leave = new QAction(QStringLiteral("Leave Full Screen"), this);
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    // In a normal window Esc does nothing; it does not close it.
    connect(leave, &QAction::triggered, this, [this] {
        if (isFullScreen()) showNormal();
    });
    addAction(leave);
    setToolTip(QStringLiteral("F11: full screen and back; Esc: leave full screen"));
}

BigReadoutView::~BigReadoutView() {
    // The stream must not keep a reference to a destroyed subscriber, and the window can be
    // destroyed while still shown.
    if (subscribed_) samples_.unsubscribe(*this);
}

QColor BigReadoutView::alarmInk() const {
    // The panel's alarm red, lightened on a dark background until it reads.
    const QColor back = palette().color(QPalette::Window);
    return back.lightnessF() < 0.5 ? QColor(0xff, 0x8a, 0x80) : QColor(0xb7, 0x1c, 0x1c);
}

void BigReadoutView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events also come when a minimised window is restored, without an unsubscribe before
    // them; the flag prevents a second subscription.
    if (!subscribed_) {
        samples_.subscribe(*this);
        subscribed_ = true;
    }
    // The model may have changed while no samples were followed.
    refresh();
}

void BigReadoutView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed, it costs nothing: no samples, no drawing.
    if (subscribed_ && !isVisible()) {
        // Minimising also sends a hide event but leaves isVisible() true, so the subscription
        // survives it.
        samples_.unsubscribe(*this);
        subscribed_ = false;
    }
}

void BigReadoutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void BigReadoutView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) place();
}

void BigReadoutView::onSample(const MeterSample&) { refresh(); }

void BigReadoutView::refresh() {
    // Either callback may be left unset: that means no alarms, or not reconnecting.
    std::vector<std::string> alarms = activeAlarms ? activeAlarms() : std::vector<std::string>{};
    BigReadoutContent next = bigReadoutContent(model_, reconnecting && reconnecting(), std::move(alarms));
    // The forward font is 0 before the first layout and whenever there are no readouts, so in
    // those cases the labels are laid out again each time.
    const bool same = next.fwdText == content_.fwdText && next.fwdUnit == content_.fwdUnit &&
                      next.rflText == content_.rflText && next.rflUnit == content_.rflUnit &&
                      next.modes == content_.modes && next.states == content_.states &&
                      next.alarms == content_.alarms && layout_.fwd.font > 0;
    content_ = std::move(next);
    if (!same) place();
}

void BigReadoutView::place() {
    const QFont readout = panelFont(Look::fwdReadout);
    const QFont words = panelFont(Look::statusWord);
    const QString fwd = fromUtf8(content_.fwdText), rfl = fromUtf8(content_.rflText);
    const QString fwdU = fromUtf8(content_.fwdUnit), rflU = fromUtf8(content_.rflUnit);
    QStringList states;
    for (const auto& s : content_.states) states << fromUtf8(s);
    const QString stateText = states.join(QStringLiteral("   "));

    // How the readout font measures, per pixel of its size.
    const QFont probe = sized(readout, 100);
    const QFontMetricsF fm(probe);
    const QFontMetricsF um(sized(readout, static_cast<int>(100 * unitScale)));
    ReadoutMetrics m;
    m.line = fm.height() / 100.0;
    m.digit = fm.tightBoundingRect(QStringLiteral("0123456789")).height() / 100.0;
    const double gap = fm.horizontalAdvance(QLatin1Char(' ')) * 0.5;
    // At least as wide as "-0.0000", so the size does not jump with each reading.
    const double minimum = fm.horizontalAdvance(QStringLiteral("00.000"));
    // For example, a value 280 wide, a gap of 14 and a unit of 46 give 3.4 per pixel; a 960 by 540
    // window has 940 across its margins, which caps the font at 276.
    m.fwdAdvance =
        (std::max(fm.horizontalAdvance(fwd), minimum) + gap + um.horizontalAdvance(fwdU + QLatin1Char(' '))) / 100.0;
    m.rflAdvance =
        (std::max(fm.horizontalAdvance(rfl), minimum) + gap + um.horizontalAdvance(rflU + QLatin1Char(' '))) / 100.0;
    const int alarmCount = std::min<int>(static_cast<int>(content_.alarms.size()), maxAlarmLines);
    // One non-empty text is enough to keep both readout rows.
    const bool readouts = !fwd.isEmpty() || !rfl.isEmpty();
    layout_ = bigReadoutLayout(width(), height(), m, states.isEmpty() ? 0 : 1, alarmCount, readouts);

    QPalette normal = palette();
    const QColor ink = normal.color(QPalette::WindowText);
    const int across = width() - 2 * layout_.margin;
    int y = layout_.margin;
    // Places a label at the current y without moving y on; the callers do that. The height grows
    // to the font's real line height where the computed row is shorter, so glyphs are not cut.
    auto put = [&](QLabel* l, const QString& text, const QFont& f, const BigReadoutRow& row, int x, int w) {
        l->setText(text);
        l->setFont(f);
        const int h = row.height > 0 ? std::max(row.height, QFontMetrics(f).height()) : 0;
        l->setGeometry(x, y, w, h);
        l->setVisible(!text.isEmpty() && row.height > 0);
    };
    put(modesLabel, fromUtf8(content_.modes), sized(words, layout_.modes.font), layout_.modes, layout_.margin, across);
    y += layout_.modes.height;
    auto readoutRow = [&](QLabel* value, QLabel* unit, const QString& text, const QString& unitText,
                          const BigReadoutRow& row) {
        const QFont unitFont = sized(readout, std::max(6, static_cast<int>(row.font * unitScale)));
        // The 4 pixels match the left contents margin set on the unit below.
        const int unitWidth = QFontMetrics(unitFont).horizontalAdvance(unitText + QLatin1Char(' ')) + 4;
        put(value, text, sized(readout, row.font), row, layout_.margin, across - unitWidth);
        put(unit, unitText, unitFont, row, layout_.margin + across - unitWidth, unitWidth);
        // The unit sits on the digits' baseline.
        const int drop = QFontMetrics(sized(readout, row.font)).descent() - QFontMetrics(unitFont).descent();
        // Both labels are bottom-aligned in the same row, so the difference in descent lifts the
        // unit: descents of 40 and 12 give a bottom margin of 28.
        unit->setContentsMargins(4, 0, 0, std::max(0, drop));
        // Uses the same height as put(), so the next row starts right below the label.
        if (row.height > 0) y += std::max(row.height, QFontMetrics(sized(readout, row.font)).height());
    };
    readoutRow(fwdValue, fwdUnit, fwd, fwdU, layout_.fwd);
    readoutRow(rflValue, rflUnit, rfl, rflU, layout_.rfl);

    QFont stateFont = sized(words, layout_.state.font);
    // Bold comes before fitting because it usually widens the text. The row's font was chosen by
    // height alone, so the width is checked here.
    stateFont.setBold(true);
    stateFont = sized(stateFont, fitting(stateFont, stateText, layout_.state.font, across));
    put(stateLabel, stateText, stateFont, layout_.state, layout_.margin, across);
    y += stateText.isEmpty() ? 0 : stateLabel->height();

    QPalette alarmPalette = normal;
    alarmPalette.setColor(QPalette::WindowText, alarmInk());
    for (int i = 0; i < maxAlarmLines; ++i) {
        QLabel* l = alarmLabels[static_cast<std::size_t>(i)];
        // Labels past the last alarm get an empty text, which hides them and clears an alarm that
        // has ended.
        const QString text = i < alarmCount ? fromUtf8(content_.alarms[static_cast<std::size_t>(i)]) : QString();
        QFont f = sized(words, layout_.alarm.font);
        f.setBold(true);
        f = sized(f, fitting(f, text, layout_.alarm.font, across));
        l->setPalette(alarmPalette);
        put(l, text, f, layout_.alarm, layout_.margin, across);
        if (!text.isEmpty()) y += l->height();
    }
    // A colour set on a label no longer follows the window's palette, so the ink is set again at
    // each layout. Alarm labels are left out to keep their own colour.
    for (QLabel* l : {modesLabel, fwdValue, fwdUnit, rflValue, rflUnit, stateLabel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, ink);
        l->setPalette(p);
    }
}

}  // namespace vrx
