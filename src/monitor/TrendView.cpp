// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/TrendView.h"

#include "base/Messages.h"
#include "monitor/SteadyWidgets.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace vrx {

namespace {

// Shows one TrendData as a chart with two statistics tables and a cursor readout, and exports or
// prints that chart. New samples, a chosen span, a drag or zoom and a changed choice lead to
// refresh(), which redraws the chart for the range of the time axis and then fills the tables;
// samples that arrive while the view is hidden wait for showEvent. The time axis is the one record
// of what is visible: it counts in seconds, the store in milliseconds. settingRange_ tells the
// view's own changes of that range from the user's. Exports borrow the chart on screen through
// ExportLook, which puts it back afterwards.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The rows without a reference. With one, statisticsRows() returns two more and fillTable() grows
// the table to match.
constexpr int baseRows = 5;

// The traces' colours: dark enough on white, light enough on a dark palette's base.
const QColor lightColours[3] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xc0, 0x50, 0x00), QColor(0x2e, 0x7d, 0x32)};
// Both sets are indexed by trace in the order of graphs_: forward, reflected, then VSWR or return
// loss.
const QColor darkColours[3] = {QColor(0x6e, 0xa8, 0xff), QColor(0xff, 0xa0, 0x40), QColor(0x66, 0xcc, 0x66)};

// Goes by the palette's own contrast: text lighter than what it stands on means dark, whatever the
// theme is called.
bool isDark(const QPalette& p) { return p.color(QPalette::Base).lightnessF() < p.color(QPalette::Text).lightnessF(); }

QString text(const std::string& s) { return QString::fromStdString(s); }

// A small square of a trace's colour, the key of its check box.
QIcon swatch(const QColor& c, int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, side - 2, side - 2), c);
    p.setPen(c.darker(150));
    // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's width and
    // height, so side - 3 here frames exactly the side - 2 square filled above.
    p.drawRect(QRect(1, 1, side - 3, side - 3));
    return QIcon(pm);
}

// The table has to be a StatsTable although the return type says less: fillTable() casts back to
// it without a check.
QTableWidget* statsTable(QWidget* parent, const char* name) {
    auto* t = new StatsTable(baseRows, 6, parent);
    t->setObjectName(QString::fromLatin1(name));
    QStringList cols;
    for (const char* c : statisticsColumnNames) cols << QString::fromLatin1(c);
    t->setHorizontalHeaderLabels(cols);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns as wide as the widest number they can hold, from the start: every column shows
    // at the first size, and nothing moves as the numbers change.
    const QFontMetrics fm(t->font());
    const int pad = fm.horizontalAdvance(QLatin1Char('0'));
    // Replaces the Interactive mode set by the StatsTable constructor, so the user cannot drag the
    // columns. Fixed sections still obey setColumnWidth(), which setCell() needs to widen a
    // column.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < statisticsColumns; ++c) {
        // The last column holds counts, the others signed numbers with decimals. These are
        // starting widths, not limits: a longer text makes setCell() widen its column.
        const QString widest = c == statisticsColumns - 1 ? QStringLiteral("0000000") : QStringLiteral("-00000.000");
        const int header = QFontMetrics(t->horizontalHeader()->font()).horizontalAdvance(cols[c]);
        t->setColumnWidth(c, std::max(fm.horizontalAdvance(widest), header) + pad);
    }
    int names = 0;
    // These include names that appear only in dBm or with a reference, so the label column keeps
    // its width when the rows change.
    for (const char* n : {"Reflected dBm", "Return loss dB", "Fwd rel. dB", "Fwd rel. %", "Forward dBm"})
        names = std::max(names, QFontMetrics(t->verticalHeader()->font()).horizontalAdvance(QString::fromLatin1(n)));
    t->verticalHeader()->setFixedWidth(names + pad);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header, columns and frame exactly, since both scroll bars are off. Equal minimum and maximum
    // widths are also the sign by which setCell() knows to fit the whole table again after
    // widening a column.
    t->setFixedWidth(t->verticalHeader()->width() + t->horizontalHeader()->length() + 2 * t->frameWidth());
    return t;
}

QString localTime(std::int64_t ms) {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "24 h", "90 min"
QString detailText(std::int64_t ms) {
    // Whole hours are written as hours: 86,400,000 ms gives 24 h. The rest is cut down to whole
    // minutes, so 5,400,000 ms gives 90 min, and less than a minute still reads 1 min.
    if (ms % 3'600'000 == 0) return QStringLiteral("%1 h").arg(ms / 3'600'000);
    return QStringLiteral("%1 min").arg(std::max<std::int64_t>(ms / 60'000, 1));
}

}  // namespace

// Builds the controls, then the chart, then the connections, and applies the default choices last.
// The order matters: applyColours() uses the axes, graphs, cursor line and check boxes, and
// applyChoices() may redraw the chart, so these must exist by then.
TrendView::TrendView(TrendData& trend, bool live, QWidget* parent) : QWidget(parent), data_(trend), live_(live) {
    auto* top = new QVBoxLayout(this);

    // Controls: spans, follow, axes, traces; statistics and reference; export.
    auto* row = new QHBoxLayout;
    spanGroup = new QButtonGroup(this);
    const char* spanNames[] = {"1 min", "10 min", "1 h", "24 h", "All"};
    for (int i = 0; i < trendSpanCount; ++i) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromLatin1(spanNames[i]));
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("span%1").arg(i));
        // The id is the index into trendSpans, on which chooseSpan() and choices() rely. A span of
        // 0 there stands for everything stored.
        spanGroup->addButton(b, i);
        row->addWidget(b);
    }
    spanGroup->setExclusive(true);
    // Checked plainly checked in every palette (Fusion's dark shade of a checked tool button
    // hardly differs from an unchecked one).
    const QString checkedLook = QStringLiteral(
        "QToolButton { padding: 2px 6px; border: 1px solid palette(mid); border-radius: 3px; background: "
        "palette(button); }"
        "QToolButton:hover { border-color: palette(highlight); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); font-weight: bold; }");
    for (QAbstractButton* b : spanGroup->buttons()) b->setStyleSheet(checkedLook);
    followButton = new QToolButton(this);
    followButton->setObjectName(QStringLiteral("followButton"));
    followButton->setText(QStringLiteral("Follow"));
    followButton->setCheckable(true);
    followButton->setToolTip(QStringLiteral("Keep the newest sample at the right edge; off: paused"));
    followButton->setVisible(live_);  // a log does not grow
    followButton->setStyleSheet(checkedLook);
    row->addWidget(followButton);
    row->addSpacing(12);
    powerAxisBox = new QComboBox(this);
    powerAxisBox->setObjectName(QStringLiteral("powerAxisBox"));
    // The order is that of PowerScale: formatInput() casts the index to it, and the drawing code
    // compares the index with 0, 1 and 2.
    powerAxisBox->addItems(
        {QStringLiteral("Power in W"), QStringLiteral("Power in dBm"), QStringLiteral("Relative dB")});
    row->addWidget(powerAxisBox);
    secondAxisBox = new QComboBox(this);
    secondAxisBox->setObjectName(QStringLiteral("secondAxisBox"));
    // Read by position too: 0 draws VSWR, 1 return loss, and 2 hides the right axis with its
    // trace.
    secondAxisBox->addItems({QStringLiteral("VSWR"), QStringLiteral("Return loss"), QStringLiteral("No second axis")});
    row->addWidget(secondAxisBox);
    fwdBox = new QCheckBox(QStringLiteral("Forward"), this);
    rflBox = new QCheckBox(QStringLiteral("Reflected"), this);
    secondBox = new QCheckBox(QStringLiteral("VSWR / RL"), this);
    for (QCheckBox* b : {fwdBox, rflBox, secondBox}) {
        b->setChecked(true);
        row->addWidget(b);
    }
    row->addStretch(1);
    top->addLayout(row);

    auto* row2 = new QHBoxLayout;
    resetButton = new QPushButton(QStringLiteral("Reset"), this);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setToolTip(QStringLiteral("Start the statistics since Reset and the peak hold afresh"));
    resetButton->setVisible(live_);
    setReferenceButton = new QPushButton(QStringLiteral("Set Reference"), this);
    setReferenceButton->setObjectName(QStringLiteral("setReferenceButton"));
    clearReferenceButton = new QPushButton(QStringLiteral("Clear Reference"), this);
    clearReferenceButton->setObjectName(QStringLiteral("clearReferenceButton"));
    exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setText(QStringLiteral("Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportButton);
    // An entry's position is the number exportDialog() switches on, so a new or moved entry needs
    // its case there and the loop's count below to match.
    const char* exports[] = {"Chart as PNG...",
                             "Chart as PDF...",
                             "Chart as PNG at a Size...",
                             "Chart as PDF at a Size...",
                             "Visible Range as CSV...",
                             "Copy Statistics",
                             "Print Chart..."};
    for (int i = 0; i < 7; ++i)
        connect(menu->addAction(QString::fromLatin1(exports[i])), &QAction::triggered, this,
                [this, i] { exportDialog(i); });
    exportButton->setMenu(menu);
    peakLabel = new QLabel(this);
    peakLabel->setObjectName(QStringLiteral("peakLabel"));
    // Holds room for a long text from the start, so the reference label beside it stays put.
    // setSteadyText() takes this minimum as its floor when it first fixes the label's size.
    peakLabel->setMinimumWidth(fontMetrics().horizontalAdvance(
        QStringLiteral("Peak forward: over range (-0.000000 W or more) at 2000-00-00 00:00:00")));
    referenceLabel = new QLabel(this);
    referenceLabel->setObjectName(QStringLiteral("referenceLabel"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{resetButton, setReferenceButton, clearReferenceButton, exportButton})
        row2->addWidget(w);
    row2->addSpacing(12);
    row2->addWidget(peakLabel);
    row2->addSpacing(12);
    row2->addWidget(referenceLabel);
    row2->addStretch(1);
    top->addLayout(row2);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    plot = new SteadyPlot(left);
    plot->setObjectName(QStringLiteral("trendPlot"));
    plot->setMinimumSize(400, 250);
    cursorLabel = new QLabel(left);
    cursorLabel->setObjectName(QStringLiteral("cursorLabel"));
    cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // However long the readout grows, it neither widens the chart nor changes its height.
    cursorLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cursorLabel->setMinimumHeight(cursorLabel->fontMetrics().height());
    leftLayout->addWidget(plot, 1);
    leftLayout->addWidget(cursorLabel);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("<b>Visible range</b>"), right));
    visibleTable = statsTable(right, "visibleTable");
    rightLayout->addWidget(visibleTable);
    // Shown while the visible range reaches back to where only summaries are kept.
    summaryLabel = new QLabel(right);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    // A long note wraps within the table's width instead of widening the right side at the chart's
    // expense.
    summaryLabel->setMaximumWidth(visibleTable->width());
    summaryLabel->hide();
    rightLayout->addWidget(summaryLabel);
    rightLayout->addWidget(
        new QLabel(live_ ? QStringLiteral("<b>Since Reset</b>") : QStringLiteral("<b>Whole log</b>"), right));
    resetTable = statsTable(right, "resetTable");
    rightLayout->addWidget(resetTable);
    rightLayout->addStretch(1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setCollapsible(1, false);
    top->addWidget(split, 1);

    // The chart: time in local time; forward power on the left, reflected power on an axis
    // of its own beside it (1 W under 100 W forward is a line, not zero), VSWR or return loss
    // on the right; the legend in a row over it.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd"));
    plot->xAxis->setTicker(ticker);
    plot->yAxis2->setVisible(true);
    rflAxis_ = plot->axisRect()->addAxis(QCPAxis::atLeft);
    rflAxis_->setLabel(QStringLiteral("Reflected (W)"));
    rflAxis_->grid()->setVisible(false);
    for (int i = 0; i < 3; ++i) {
        // This order (forward, reflected, second axis) is shared by the channels, the colours, the
        // check boxes and the first three legend entries.
        graphs_[i] = plot->addGraph(plot->xAxis, i == 2 ? plot->yAxis2 : i == 1 ? rflAxis_ : plot->yAxis);
        graphs_[i]->setAdaptiveSampling(true);
    }
    graphs_[0]->setName(QStringLiteral("Forward"));
    graphs_[1]->setName(QStringLiteral("Reflected"));
    graphs_[2]->setName(QStringLiteral("VSWR"));
    overGraph_ = plot->addGraph(plot->xAxis, plot->yAxis);
    overGraph_->setName(QStringLiteral("Over range"));
    overGraph_->setLineStyle(QCPGraph::lsNone);
    overRflGraph_ = plot->addGraph(plot->xAxis, rflAxis_);
    overRflGraph_->setLineStyle(QCPGraph::lsNone);
    // Marks of both powers look alike, so the single entry of overGraph_ names them both.
    overRflGraph_->removeFromLegend();
    // Gets no data: it exists for its legend entry and as the keeper of a colour, since shading
    // made later copies its brush. limitLegend_ and bandLegend_ serve the limit lines and alarm
    // bands in the same way.
    gapLegend_ = plot->addGraph(plot->xAxis, plot->yAxis);
    gapLegend_->setName(QStringLiteral("No reading"));
    gapLegend_->setLineStyle(QCPGraph::lsNone);
    gapLegend_->setPen(Qt::NoPen);
    limitLegend_ = plot->addGraph(plot->xAxis, plot->yAxis);
    limitLegend_->setName(QStringLiteral("Alarm limit"));
    bandLegend_ = plot->addGraph(plot->xAxis, plot->yAxis);
    bandLegend_->setName(QStringLiteral("Alarm active"));
    bandLegend_->setLineStyle(QCPGraph::lsNone);
    cursorLine_ = new QCPItemStraightLine(plot);
    cursorLine_->setVisible(false);
    plot->legend->setVisible(true);
    plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setIconSize(18, 10);
    // Moves the legend from inside the chart's frame to a row of its own. insertRow(0) pushes the
    // chart down to row 1, and the tiny stretch factor leaves nearly all spare height to the
    // chart.
    plot->axisRect()->insetLayout()->take(plot->legend);
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, plot->legend);
    plot->plotLayout()->setRowStretchFactor(0, 0.001);
    plot->legend->setMargins(QMargins(4, 2, 4, 0));
    plot->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Time alone can be dragged and zoomed: the value axes are fitted to the visible data at each
    // redraw, which would undo a change made by hand.
    plot->axisRect()->setRangeDrag(Qt::Horizontal);
    plot->axisRect()->setRangeZoom(Qt::Horizontal);
    plot->installEventFilter(this);
    applyColours(isDark(palette()));

    connect(spanGroup, &QButtonGroup::idClicked, this, &TrendView::chooseSpan);
    connect(followButton, &QToolButton::toggled, this, &TrendView::setFollow);
    for (QComboBox* b : {powerAxisBox, secondAxisBox})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    for (QCheckBox* b : {fwdBox, rflBox, secondBox}) connect(b, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        // The signal also comes for ranges the view sets itself. Without the flag, a following
        // chart would switch its own Follow off at the first new sample.
        if (!settingRange_) rangeChangedByUser();
    });
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this] { fitAll(); });
    connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        if (!plot->axisRect()->rect().contains(e->position().toPoint())) {
            clearCursor();
            return;
        }
        const double x = plot->xAxis->pixelToCoord(e->position().x());
        // The line runs through both points and beyond them, so the same time with two different
        // heights makes it vertical; the heights themselves do not matter.
        cursorLine_->point1->setCoords(x, 0);
        cursorLine_->point2->setCoords(x, 1);
        cursorLine_->setVisible(true);
        cursorLabel->setText(cursorText(static_cast<std::int64_t>(std::llround(x * 1000.0))));
        // Queued, so that several mouse moves handled before the event loop comes round share one
        // replot.
        plot->replot(QCustomPlot::rpQueuedReplot);
    });
    connect(resetButton, &QPushButton::clicked, this, [this] {
        // The chart draws from the store, which a reset leaves alone, so filling the tables again
        // is enough.
        data_.resetStatistics();
        refreshTables();
    });
    connect(setReferenceButton, &QPushButton::clicked, this, [this] {
        if (!data_.setReference())
            showMessage("There is no forward power reading to take as the reference.", "Set Reference");
        updateReferenceControls();
        refresh();
    });
    connect(clearReferenceButton, &QPushButton::clicked, this, [this] {
        data_.clearReference();
        // Comes before the refresh because it moves the power axis off Relative dB, whose values
        // are NaN without a reference.
        updateReferenceControls();
        refresh();
    });

    applyChoices(TrendChoices{});
    if (!live_) {
        followButton->setChecked(false);
        // Checking a button from code does not emit idClicked, so chooseSpan() does not run and
        // the span is set by hand on the next line.
        spanGroup->button(trendSpanCount - 1)->setChecked(true);
        spanMs_ = 0;
    }
    updateReferenceControls();
}

TrendView::~TrendView() = default;

TrendChoices TrendView::choices() const {
    TrendChoices c;
    // After a drag or zoom no span button is checked and checkedId() is -1; this is recorded as 0,
    // the first span.
    c.spanIndex = std::max(0, spanGroup->checkedId());
    c.follow = followButton->isChecked();
    c.powerAxis = powerAxisBox->currentIndex();
    c.secondAxis = secondAxisBox->currentIndex();
    c.showFwd = fwdBox->isChecked();
    c.showRfl = rflBox->isChecked();
    c.showSecond = secondBox->isChecked();
    return c;
}

void TrendView::applyChoices(const TrendChoices& c) {
    // Holds the signals back so that the settings below bring at most one refresh, through
    // samplesAdded(), instead of one for each control changed. The span buttons need no blocker,
    // as their group's idClicked answers clicks alone.
    const QSignalBlocker b1(powerAxisBox), b2(secondAxisBox), b3(fwdBox), b4(rflBox), b5(secondBox), b6(followButton);
    // Relative dB needs a reference; a new run starts without one.
    powerAxisBox->setCurrentIndex(c.powerAxis == 2 && !data_.reference() ? 0 : std::clamp(c.powerAxis, 0, 2));
    secondAxisBox->setCurrentIndex(std::clamp(c.secondAxis, 0, 2));
    fwdBox->setChecked(c.showFwd);
    rflBox->setChecked(c.showRfl);
    secondBox->setChecked(c.showSecond);
    followButton->setChecked(c.follow && live_);
    // The choices come from outside, so the indexes are brought into range before they pick a
    // button or a span.
    const int span = std::clamp(c.spanIndex, 0, trendSpanCount - 1);
    spanGroup->button(span)->setChecked(true);
    spanMs_ = trendSpans[span];
    dirty_ = true;
    // Also serves to put the choices into effect: it moves the time axis when following, then
    // redraws, or leaves the view marked as out of date while it is hidden.
    samplesAdded();
}

bool TrendView::following() const { return followButton->isChecked(); }

void TrendView::chooseSpan(int index) {
    spanMs_ = trendSpans[index];
    if (spanMs_ == 0) {
        fitAll();
        return;
    }
    // The span ends where it ends now (at the newest sample when following).
    std::int64_t to = visibleToMs();
    if (following() && !data_.store.empty()) to = data_.store.newestMs();
    // With a span of 600,000 ms and the newest sample at 12:00, a following chart shows 11:50 to
    // 12:00. A paused one whose right edge is at 11:00 shows 10:50 to 11:00.
    setVisibleRange(to - spanMs_, to);
}

void TrendView::setFollow(bool on) {
    // Switched on, the chart jumps to the newest sample at once and does not wait for the next
    // one. Switched off, the range stays where it is.
    if (on) samplesAdded();
}

void TrendView::rangeChangedByUser() {
    // Dragging or zooming pauses: the user is looking at something.
    if (following()) {
        const QSignalBlocker b(followButton);
        followButton->setChecked(false);
    }
    if (spanGroup->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // for a moment. No button may stay checked, because the range no longer is one of the
        // named spans.
        spanGroup->setExclusive(false);
        spanGroup->checkedButton()->setChecked(false);
        spanGroup->setExclusive(true);
        // Checked plainly checked in every palette (Fusion's dark shade of a checked tool button
        // hardly differs from an unchecked one).
        const QString checkedLook = QStringLiteral(
            "QToolButton { padding: 2px 6px; border: 1px solid palette(mid); border-radius: 3px; background: "
            "palette(button); }"
            "QToolButton:hover { border-color: palette(highlight); }"
            "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
            " border-color: palette(highlight); font-weight: bold; }");
        for (QAbstractButton* b : spanGroup->buttons()) b->setStyleSheet(checkedLook);
    }
    // The range the user made becomes the span, so that Follow, switched on again, keeps the zoom:
    // a view three minutes wide stays three minutes wide and moves to the newest sample.
    spanMs_ = visibleToMs() - visibleFromMs();
    refresh();
}

void TrendView::samplesAdded() {
    const SampleStore& st = data_.store;
    if (following() && !st.empty()) {
        const std::int64_t newest = st.newestMs();
        // With span 0 the range runs from the oldest sample and grows with the store. The floor of
        // 1000 ms covers a store with one sample, whose range would otherwise have no width.
        const std::int64_t span = spanMs_ > 0 ? spanMs_ : std::max<std::int64_t>(newest - st.oldestMs(), 1000);
        settingRange_ = true;
        plot->xAxis->setRange(static_cast<double>(newest - span) / 1000.0, static_cast<double>(newest) / 1000.0);
        settingRange_ = false;
    }
    dirty_ = true;
    // A hidden view does no drawing: it keeps the mark set above, and showEvent() catches up with
    // a single refresh however many samples came in between.
    if (isVisible()) refresh();
}

void TrendView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (dirty_) refresh();
}

void TrendView::fitAll() {
    const SampleStore& st = data_.store;
    if (st.empty()) return;
    // All of it; when following, all of it as it grows.
    spanMs_ = 0;
    // Needed for the double click on the chart, which comes here without a span button having been
    // pressed.
    spanGroup->button(trendSpanCount - 1)->setChecked(true);
    std::int64_t from = st.oldestMs(), to = st.newestMs();
    // One sample, or several within a second, would give an axis of little or no width, so the
    // range is made one second long.
    if (to - from < 1000) to = from + 1000;
    setVisibleRange(from, to);
}

// Rounded, not cut off: milliseconds divided by 1000 are seldom exact in binary, and multiplied
// back they can land just under the whole number, which would lose a millisecond.
std::int64_t TrendView::visibleFromMs() const { return std::llround(plot->xAxis->range().lower * 1000.0); }
std::int64_t TrendView::visibleToMs() const { return std::llround(plot->xAxis->range().upper * 1000.0); }

void TrendView::setVisibleRange(std::int64_t fromMs, std::int64_t toMs) {
    // The flag keeps rangeChangedByUser() out, which would pause following, uncheck the span
    // button and refresh once more.
    settingRange_ = true;
    plot->xAxis->setRange(static_cast<double>(fromMs) / 1000.0, static_cast<double>(toMs) / 1000.0);
    settingRange_ = false;
    refresh();
}

void TrendView::refresh() {
    dirty_ = false;
    redrawChart();
    refreshTables();
}

void TrendView::redrawChart() {
    const SampleStore& st = data_.store;
    const std::int64_t from = visibleFromMs(), to = visibleToMs();
    // Before the first layout the chart's frame may have no width, so the widget's stands in, with
    // 100 as the floor. The floor also matters below, where the time range is divided by this
    // width.
    const int width = std::max(100, plot->axisRect()->width() > 0 ? plot->axisRect()->width() : plot->width());
    const int power = powerAxisBox->currentIndex();
    const int second = secondAxisBox->currentIndex();
    // Relative dB (2) reads the channels in W, as its values are worked out point by point from
    // forward power below.
    const Channel channels[3] = {power == 1 ? chFwdDbm : chFwdPower, power == 1 ? chRflDbm : chRflPower,
                                 second == 1 ? chReturnLoss : chVswr};
    const bool shown[3] = {fwdBox->isChecked(), rflBox->isChecked() && power != 2,
                           secondBox->isChecked() && second != 2};
    std::vector<SampleStore::Point> points, over;
    QVector<QCPGraphData> overData[2];
    // Starts with low above high, so that any finite value replaces both. If they are still that
    // way round after the loop, the trace had nothing to fit an axis to.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int g = 0; g < 3; ++g) {
        graphs_[g]->setVisible(shown[g]);
        QVector<QCPGraphData> v;
        if (shown[g]) {
            st.drawPoints(from, to, width, channels[g], points, g < 2 ? &over : nullptr);
            v.reserve(static_cast<qsizetype>(points.size()));
            const int axis = g;
            for (const auto& p : points) {
                const double y = (g == 0 && power == 2) ? data_.relativeDb(p.value) : p.value;
                // A NaN point is added as well, because the graph breaks its line there. It stays
                // out of the fit below, as does an infinite one, which would stretch the axis
                // without end.
                v.push_back(QCPGraphData(p.seconds, y));
                if (std::isfinite(y)) {
                    lo[axis] = std::min(lo[axis], y);
                    hi[axis] = std::max(hi[axis], y);
                }
            }
            // Each trace's marks on its own axis.
            if (g < 2)
                for (const auto& p : over)
                    overData[g].push_back(
                        QCPGraphData(p.seconds, (g == 0 && power == 2) ? data_.relativeDb(p.value) : p.value));
        }
        // The second argument states that the points are already in order of time, so the chart
        // does not sort them. A trace that is not shown is given empty data, so nothing old
        // remains in it.
        graphs_[g]->data()->set(v, true);
    }
    QCPGraph* overGraphs[2] = {overGraph_, overRflGraph_};
    for (int g = 0; g < 2; ++g) {
        // Put in order here because the call below tells the graph that its data is sorted
        // already.
        std::sort(overData[g].begin(), overData[g].end(),
                  [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
        overGraphs[g]->data()->set(overData[g], true);
    }

    // Both value axes fit what is visible, with a margin.
    QCPAxis* axes[3] = {plot->yAxis, rflAxis_, plot->yAxis2};
    for (int a = 0; a < 3; ++a) {
        // Nothing finite was drawn on this axis, so it keeps the range it had.
        if (lo[a] > hi[a]) continue;
        // The larger of 8 % of the spread and 2 % of the top value: readings from 40 to 50 give
        // 0.8 against 1.0, so the axis runs from 39 to 51. A steady 100 gets 98 to 102, and a
        // steady 0 still gets a range that is not empty.
        const double margin = std::max((hi[a] - lo[a]) * 0.08, std::max(std::abs(hi[a]) * 0.02, 1e-9));
        axes[a]->setRange(lo[a] - margin, hi[a] + margin);
    }
    plot->yAxis->setLabel(power == 0   ? QStringLiteral("Forward (W)")
                          : power == 1 ? QStringLiteral("Forward (dBm)")
                                       : QStringLiteral("Forward relative to reference (dB)"));
    rflAxis_->setLabel(power == 1 ? QStringLiteral("Reflected (dBm)") : QStringLiteral("Reflected (W)"));
    rflAxis_->setVisible(shown[1]);
    plot->yAxis2->setLabel(second == 0   ? QStringLiteral("VSWR")
                           : second == 1 ? QStringLiteral("Return loss (dB)")
                                         : QString());
    plot->yAxis2->setVisible(second != 2);
    graphs_[2]->setName(second == 1 ? QStringLiteral("Return loss") : QStringLiteral("VSWR"));
    // Relative dB is forward power's alone: the reflected trace has nothing to be drawn on.
    rflBox->setEnabled(power != 2);
    rflBox->setToolTip(power == 2 ? QStringLiteral("Not drawn with Relative dB: the reference is forward power's. "
                                                   "Choose Power in W or dBm to see reflected power.")
                                  : QStringLiteral("Draw the reflected power, on its own axis"));

    // Gaps: shaded from the first sample without a reading to the next reading. Runs closer
    // than a pixel share one rectangle, so a flapping link cannot make thousands.
    const std::uint64_t a = st.lowerBound(from), b = std::min(st.endIndex(), st.lowerBound(to) + 1);
    // Ten minutes across 600 pixels make one second a pixel. This is both the distance within
    // which gaps are merged and the least width of a shade or an alarm band.
    const double secondsPerPixel = static_cast<double>(to - from) / 1000.0 / width;
    int used = 0;
    double runFrom = 0, runTo = 0;
    bool open = false;
    auto flush = [&] {
        if (!open) return;
        // Rectangles are kept from one redraw to the next and handed out from the front. A new one
        // is made when the kept ones run out, and those left over are hidden after the loop, not
        // deleted.
        if (used == static_cast<int>(gapRects_.size())) {
            auto* r = new GapShade(plot);
            r->setLayer(QStringLiteral("grid"));
            r->setPen(Qt::NoPen);
            // Taken from the legend's graph because applyColours() can recolour only the
            // rectangles that exist when it runs.
            r->setBrush(gapLegend_->brush());
            r->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
            // Height is a share of the chart's frame, 0 at the top and 1 at the bottom, so the
            // shade fills it whatever the value axes show, while its sides follow the time axis.
            r->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
            r->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
            r->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
            gapRects_.push_back(r);
        }
        QCPItemRect* r = gapRects_[static_cast<std::size_t>(used++)];
        r->topLeft->setCoords(runFrom, 0);
        // At least a pixel wide, so that a very short gap can still be seen in a long range.
        r->bottomRight->setCoords(std::max(runTo, runFrom + secondsPerPixel), 1);
        r->setVisible(true);
        open = false;
    };
    if (!st.empty() && a < st.endIndex()) {
        // Starts one sample before the visible ones where there is one, and b reaches one past the
        // right edge, so that a gap crossing either edge is found and shaded up to it.
        for (const GapRun& g : st.gapRuns(a > st.firstIndex() ? a - 1 : a, b)) {
            const double s0 = static_cast<double>(g.fromMs) / 1000.0;
            // A run that reaches the end of the store has no next reading to close it, so it is
            // drawn 500 ms past its last time.
            const double s1 = static_cast<double>(g.end < st.endIndex() ? g.toMs : g.toMs + 500) / 1000.0;
            // At one second a pixel, gaps from 10 to 12 s and from 12.5 to 14 s are half a pixel
            // apart and become one shade from 10 to 14 s. The pending run is drawn only once a gap
            // lies farther off, or after the loop.
            if (open && s0 - runTo <= secondsPerPixel) {
                runTo = s1;
                continue;
            }
            flush();
            runFrom = s0;
            runTo = s1;
            open = true;
        }
        flush();
    }
    for (std::size_t i = static_cast<std::size_t>(used); i < gapRects_.size(); ++i) gapRects_[i]->setVisible(false);
    gapsShown_ = used;
    // Must come after the axes are fitted, since a limit may widen them, and before the legend,
    // which asks how many limits and bands were drawn. The single replot at the end then shows it
    // all together.
    drawAlarms(power, second, secondsPerPixel);
    updateLegend();
    plot->replot();
}

void TrendView::drawAlarms(int power, int second, double secondsPerPixel) {
    // Limit lines on the axis of their quantity, where that quantity is drawn.
    std::vector<AlarmLine> lines = alarmLines ? alarmLines() : std::vector<AlarmLine>{};
    int used = 0;
    const QPen limitPen = limitLegend_->pen();
    for (const AlarmLine& line : lines) {
        QCPAxis* axis = nullptr;
        double y = line.value;
        switch (line.channel) {
            case chFwdPower:
                // Forward limits are in W, so there is no line for them while the axis shows dB
                // relative to the reference.
                if (graphs_[0]->visible() && power != 2) axis = plot->yAxis;
                break;
            case chRflPower:
                if (graphs_[1]->visible()) axis = rflAxis_;
                break;
            case chVswr:
                if (graphs_[2]->visible() && second == 0) axis = plot->yAxis2;
                break;
            case chReturnLoss:
                if (graphs_[2]->visible() && second == 1) axis = plot->yAxis2;
                break;
            default: break;
        }
        // The quantity is hidden, or has no axis in the present choice, so its limit is not drawn.
        if (!axis) continue;
        if (power == 1 && (line.channel == chFwdPower || line.channel == chRflPower)) {
            // Limits of power arrive in W and the axis is in dBm: 1 W becomes 30 dBm. Zero or less
            // has no logarithm, so such a limit has no place on this axis.
            if (!(y > 0)) continue;
            y = 10.0 * std::log10(y * 1000.0);
        }
        // Kept in view: a limit far off the traces widens the axis to show it.
        QCPRange r = axis->range();
        if (!r.contains(y)) {
            // An axis from 10 to 20 with a limit at 60 grows to 10 to 60, and 4 % of that on both
            // sides makes it 8 to 62. The fit in redrawChart() starts afresh when the axis has
            // data, so the widening does not add up from tick to tick.
            r.expand(y);
            const double pad = r.size() * 0.04;
            axis->setRange(r.lower - pad, r.upper + pad);
        }
        if (used == static_cast<int>(limitItems_.size())) {
            auto* item = new QCPItemStraightLine(plot);
            item->setLayer(QStringLiteral("grid"));
            limitItems_.push_back(item);
        }
        QCPItemStraightLine* item = limitItems_[static_cast<std::size_t>(used++)];
        item->setPen(limitPen);
        // Set at each use, because a kept item may have served a limit on another axis the last
        // time.
        for (QCPItemPosition* p : {item->point1, item->point2}) p->setAxes(plot->xAxis, axis);
        item->point1->setCoords(plot->xAxis->range().lower, y);
        item->point2->setCoords(plot->xAxis->range().upper, y);
        item->setVisible(true);
    }
    for (std::size_t i = static_cast<std::size_t>(used); i < limitItems_.size(); ++i) limitItems_[i]->setVisible(false);
    limitsShown_ = used;

    // Bands over the spans in which an alarm was active.
    used = 0;
    // One band item is kept for each band drawn, up to 2000. Since the walk runs from the newest
    // back, it is the oldest spans that go without one beyond that number.
    if (alarmSpans) {
        const double from = plot->xAxis->range().lower, to = plot->xAxis->range().upper;
        const double newest = data_.store.empty() ? to : static_cast<double>(data_.store.newestMs()) / 1000.0;
        // The newest spans first: they are the ones in view while following.
        for (auto it = alarmSpans->rbegin(); it != alarmSpans->rend() && used < 2000; ++it) {
            const double s0 = static_cast<double>(it->fromMs) / 1000.0;
            // An alarm that is still active has no end time yet, so its band runs to the newest
            // sample, or to the right edge while nothing is stored.
            const double s1 = it->toMs == AlarmSpan::open ? newest : static_cast<double>(it->toMs) / 1000.0;
            // Going back in time, the first span that ended before the left edge ends the search;
            // this relies on the spans being kept in order of time. One that starts beyond the
            // right edge is passed over, as older ones may still be in view.
            if (s1 < from) break;
            if (s0 > to) continue;
            if (used == static_cast<int>(bandRects_.size())) {
                auto* r = new QCPItemRect(plot);
                r->setLayer(QStringLiteral("grid"));
                r->setPen(Qt::NoPen);
                for (QCPItemPosition* p : {r->topLeft, r->bottomRight}) {
                    p->setTypeX(QCPItemPosition::ptPlotCoords);
                    p->setTypeY(QCPItemPosition::ptAxisRectRatio);
                }
                bandRects_.push_back(r);
            }
            QCPItemRect* r = bandRects_[static_cast<std::size_t>(used++)];
            // Set at each use from the legend's graph, so a band just made and one kept from
            // before have the same colour.
            r->setBrush(bandLegend_->brush());
            r->topLeft->setCoords(s0, 0);
            r->bottomRight->setCoords(std::max(s1, s0 + secondsPerPixel), 1);
            r->setVisible(true);
        }
    }
    for (std::size_t i = static_cast<std::size_t>(used); i < bandRects_.size(); ++i) bandRects_[i]->setVisible(false);
    bandsShown_ = used;
}

void TrendView::updateLegend() {
    // The legend names what is drawn: the traces shown, and the marks and shading present.
    const bool in[7] = {graphs_[0]->visible(), graphs_[1]->visible(), graphs_[2]->visible(), overRangeMarks() > 0,
                        gapsShown_ > 0,        limitsShown_ > 0,      bandsShown_ > 0};
    QCPGraph* entries[7] = {graphs_[0], graphs_[1], graphs_[2], overGraph_, gapLegend_, limitLegend_, bandLegend_};
    // The same entries under the same names: the legend stays as it is laid out. Measuring
    // its entries again costs about a tenth of a live tick.
    unsigned key = graphs_[2]->name() == QStringLiteral("VSWR") ? 0u : 1u << 7;
    for (int i = 0; i < 7; ++i)
        if (in[i]) key |= 1u << i;
    if (key == legendKey_) return;
    legendKey_ = key;
    for (int i = 0; i < 7; ++i) {
        if (in[i] && !plot->legend->hasItemWithPlottable(entries[i])) entries[i]->addToLegend();
        if (!in[i] && plot->legend->hasItemWithPlottable(entries[i])) entries[i]->removeFromLegend();
    }
    // In the order of the list above, whichever came and went.
    std::vector<QCPAbstractLegendItem*> items;
    for (QCPGraph* g : entries)
        if (auto* item = plot->legend->itemWithPlottable(g)) items.push_back(item);
    // addToLegend() appends, so an entry that comes back would stand last. Taking the items out
    // and adding them in list order puts each in its place again.
    for (QCPAbstractLegendItem* item : items) plot->legend->take(item);
    for (QCPAbstractLegendItem* item : items) plot->legend->addItem(item);
    fitToWidth();
}

void TrendView::fitToWidth() {
    // Time labels that do not run into each other, and legend entries in one row where they
    // fit side by side, else in rows of three.
    const int labelWidth =
        QFontMetrics(plot->xAxis->tickLabelFont()).horizontalAdvance(QStringLiteral("0000-00-00")) * 3 / 2;
    const int chartWidth = plot->width() - 160;
    // With labels 90 pixels wide and a chart 1060 wide, (1060 - 160) / 90 asks for 10 ticks. A
    // narrow chart still asks for two, and the inner floor guards the division against a width of
    // zero.
    plot->xAxis->ticker()->setTickCount(std::max(2, chartWidth / std::max(1, labelWidth)));
    std::vector<QCPAbstractLegendItem*> items;
    for (int i = 0; i < plot->legend->elementCount(); ++i)
        if (auto* item = qobject_cast<QCPAbstractLegendItem*>(plot->legend->elementAt(i))) items.push_back(item);
    // A new wrap applies only to items added after it is set, so the entries are taken out,
    // measured, and added again once it is known.
    for (QCPAbstractLegendItem* item : items) plot->legend->take(item);
    int total = 0;
    for (QCPAbstractLegendItem* item : items)
        total += item->minimumOuterSizeHint().width() + plot->legend->columnSpacing();
    plot->legend->setWrap(total > plot->width() - 20 ? 3 : 0);
    for (QCPAbstractLegendItem* item : items) plot->legend->addItem(item);
    // Taking items out leaves empty cells in the grid. They are removed here, or they would go on
    // using space.
    plot->legend->simplify();
}

void TrendView::applyColours(bool darkSet) {
    // Keeps changeEvent() from starting the recolouring again if a palette change arrives while
    // this one is under way.
    applyingColours_ = true;
    // Says which set is on the chart, which need not match the palette: a paper export puts the
    // light set on under a dark palette. traceColour() and ExportLook read it.
    dark_ = darkSet;
    const QPalette pal = palette();
    // The light set under a dark palette cannot use the palette's colours, which would print light
    // text on a dark ground, so plain white and black stand in. Otherwise the palette gives both
    // paper and ink.
    const QColor paper =
        darkSet ? pal.color(QPalette::Base) : (isDark(pal) ? QColor(Qt::white) : pal.color(QPalette::Base));
    const QColor ink =
        darkSet ? pal.color(QPalette::Text) : (isDark(pal) ? QColor(Qt::black) : pal.color(QPalette::Text));
    QColor grid = ink;
    grid.setAlpha(46);
    plot->setBackground(paper);
    plot->axisRect()->setBackground(paper);
    const QColor* colours = darkSet ? darkColours : lightColours;
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis, rflAxis_, plot->yAxis2, plot->xAxis2}) {
        axis->setBasePen(QPen(ink, 1));
        axis->setTickPen(QPen(ink, 1));
        axis->setSubTickPen(QPen(ink, 1));
        axis->setTickLabelColor(ink);
        axis->setLabelColor(ink);
        axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    // Each value axis in its trace's colour, so which scale is whose reads at a glance.
    const std::pair<QCPAxis*, int> owned[] = {{plot->yAxis, 0}, {rflAxis_, 1}, {plot->yAxis2, 2}};
    for (const auto& [axis, trace] : owned) {
        axis->setLabelColor(colours[trace]);
        axis->setTickLabelColor(colours[trace]);
        axis->setBasePen(QPen(colours[trace], 1));
    }
    for (int i = 0; i < 3; ++i) graphs_[i]->setPen(QPen(colours[i], 1));  // one pixel: the raster fast path
    const QColor red = darkSet ? QColor(0xff, 0x60, 0x60) : QColor(0xd0, 0x00, 0x00);
    overGraph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangle, QPen(red, 1.5), QBrush(red), 7));
    overGraph_->setPen(QPen(red));
    overRflGraph_->setScatterStyle(overGraph_->scatterStyle());
    overRflGraph_->setPen(QPen(red));
    const QColor shade = darkSet ? QColor(0xa0, 0xa0, 0xa0, 60) : QColor(0x90, 0x90, 0x90, 70);
    // Recolours the rectangles already made; later ones copy the legend graph's brush, set on the
    // next line. The limit lines and alarm bands below are handled likewise.
    for (QCPItemRect* r : gapRects_) r->setBrush(shade);
    gapLegend_->setBrush(shade);
    gapLegend_->setPen(QPen(shade.darker(120)));
    limitLegend_->setPen(QPen(red, 1.5, Qt::DashLine));
    QColor band = red;
    band.setAlpha(darkSet ? 55 : 38);
    bandLegend_->setBrush(band);
    bandLegend_->setPen(QPen(band));
    for (QCPItemStraightLine* l : limitItems_) l->setPen(limitLegend_->pen());
    for (QCPItemRect* r : bandRects_) r->setBrush(band);
    cursorLine_->setPen(QPen(darkSet ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
    plot->legend->setBrush(paper);
    plot->legend->setTextColor(ink);
    // There is a title only while an ExportLook lives; at other times the pointer is null.
    if (title_) title_->setTextColor(ink);
    const int side = fontMetrics().height();
    QCheckBox* boxes[3] = {fwdBox, rflBox, secondBox};
    for (int i = 0; i < 3; ++i) boxes[i]->setIcon(swatch(colours[i], side));
    applyingColours_ = false;
}

void TrendView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A switch between light and dark while the window is open ends up here. The data has not
    // changed, so new colours and a queued replot are enough.
    if (event->type() == QEvent::PaletteChange && !applyingColours_) {
        applyColours(isDark(palette()));
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

std::size_t TrendView::pointsDrawn(int trace) const {
    return graphs_[trace]->visible() ? static_cast<std::size_t>(graphs_[trace]->data()->size()) : 0;
}

std::size_t TrendView::overRangeMarks() const {
    return static_cast<std::size_t>(overGraph_->data()->size() + overRflGraph_->data()->size());
}

// Tables, cursor readout, peak and reference take their format from here, so they agree on unit,
// decimals and separator. Callers that want only the format pass null for the statistics.
StatisticsInput TrendView::formatInput(const std::array<RunningStats, channelCount>* stats) const {
    StatisticsInput in;
    in.stats = stats;
    in.newest = data_.newestData();
    in.power = static_cast<PowerScale>(std::clamp(powerAxisBox->currentIndex(), 0, 2));
    in.reference = data_.reference();
    in.scale = data_.scale;
    in.largestFwd = data_.largestFwd();
    in.largestRfl = data_.largestRfl();
    // Without regional settings the separator stays the point that StatisticsInput starts with.
    if (regional) in.separator = regional->decimalSeparator;
    return in;
}

void TrendView::fillTable(QTableWidget* table, const std::array<RunningStats, channelCount>& s) {
    const std::vector<StatisticsRow> rows = statisticsRows(formatInput(&s));
    auto* t = static_cast<StatsTable*>(table);
    // Has to come before the cells: setCell() writes into a list of kept texts that setRows()
    // sizes, 30 of them for five rows and 42 for the seven rows with a reference.
    t->setRows(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const StatisticsRow& row = rows[static_cast<std::size_t>(r)];
        t->setRowLabel(r, text(row.name));
        for (int c = 0; c < statisticsColumns; ++c) t->setCell(r, c, text(row.cells[static_cast<std::size_t>(c)]));
    }
}

void TrendView::refreshTables() {
    const SampleStore& st = data_.store;
    // The end is exclusive: asking for one millisecond past the right edge makes a sample exactly
    // on that edge count.
    const std::uint64_t first = st.lowerBound(visibleFromMs()), last = st.lowerBound(visibleToMs() + 1);
    const RangeSummary visible = st.summarize(first, last);
    fillTable(visibleTable, visible.stats);
    // Summaries count whole: say from when to when the statistics are.
    QString note;
    // Asking the oldest sample in the range is enough, since summaries replace the oldest part of
    // the store. An empty range has no such sample and gets no note.
    if (first < last && st.summarised(first)) {
        // The right end may lie in a summary too. Its samples count whole, so the statistics then
        // reach to the summary's end and not to the right edge.
        const std::int64_t to = st.summarised(last - 1) ? st.summaryOf(last - 1).toMs : st.timeAt(last - 1);
        note = QStringLiteral("Beyond %1 only summaries of %2 samples are kept: these statistics cover %3 to %4.")
                   .arg(detailText(st.detailMs()))
                   .arg(SampleStore::blockSize)
                   .arg(localTime(st.summaryOf(first).fromMs), localTime(to));
    }
    // Set only when it differs, as a new text would have the wrapped label laid out again at each
    // tick.
    if (summaryLabel->text() != note) summaryLabel->setText(note);
    summaryLabel->setVisible(!note.isEmpty());
    fillTable(resetTable, data_.sinceReset());
    const std::string peak = peakForwardText(data_.peakFwd(), data_.peakOverRange(), formatInput(nullptr));
    if (std::isfinite(data_.peakFwd()))
        setSteadyText(*peakLabel, QStringLiteral("Peak forward: %1 at %2").arg(text(peak), localTime(data_.peakMs())));
    else
        setSteadyText(*peakLabel, QStringLiteral("Peak forward: %1").arg(text(peak)));
}

void TrendView::updateReferenceControls() {
    const bool has = data_.reference().has_value();
    clearReferenceButton->setEnabled(has);
    const StatisticsInput in = formatInput(nullptr);
    referenceLabel->setText(
        has ? QStringLiteral("Reference: %1 W")
                  .arg(text(quantityText(*data_.reference(), quantityDecimals(chFwdPower, in.scale, in.largestFwd),
                                         in.separator)))
            : QStringLiteral("No reference"));
    auto* model = qobject_cast<QStandardItemModel*>(powerAxisBox->model());
    // Greys out Relative dB in the list while there is no reference, so it cannot be chosen.
    if (model && model->item(2)) model->item(2)->setEnabled(has);
    // This change of index is not blocked, so it brings a refresh of its own through the box's
    // signal.
    if (!has && powerAxisBox->currentIndex() == 2) powerAxisBox->setCurrentIndex(0);
}

QString TrendView::cursorText(std::int64_t utcMs) const {
    const SampleStore& st = data_.store;
    if (st.empty()) return {};
    // Finds the sample at or after the time, then steps back if the one before is nearer or if
    // there is none after. With samples at 1000 and 2000 ms, 1400 picks the first and 1500, a tie,
    // the second. The early return above makes sure there is a sample to step back to.
    std::uint64_t i = st.lowerBound(utcMs);
    // The nearer of the samples either side.
    if (i == st.endIndex() || (i > st.firstIndex() && utcMs - st.timeAt(i - 1) < st.timeAt(i) - utcMs)) --i;
    // Where only a summary is kept there is no single sample to show, so the readout gives the
    // summary's time span and its means.
    if (st.summarised(i)) {
        const SampleStore::Summary s = st.summaryOf(i);
        return localTime(s.fromMs) + QStringLiteral(" to ") + localTime(s.toMs) + QStringLiteral("   ") +
               text(summaryReadout(st.summarize(s.first, s.end), formatInput(nullptr)));
    }
    const StoreSample s = st.at(i);
    return localTime(s.utcMs) + QStringLiteral("   ") + text(cursorReadout(s, formatInput(nullptr)));
}

bool TrendView::cursorShown() const { return cursorLine_->visible(); }

void TrendView::clearCursor() {
    // The mouse handler calls this at each move outside the chart's frame; with nothing left to
    // clear, it must not cost a replot.
    if (!cursorLine_->visible() && cursorLabel->text().isEmpty()) return;
    cursorLine_->setVisible(false);
    cursorLabel->clear();
    plot->replot(QCustomPlot::rpQueuedReplot);
}

bool TrendView::eventFilter(QObject* watched, QEvent* event) {
    // Left behind, the cursor's line and readout would read like a live value.
    if (watched == plot && event->type() == QEvent::Leave) clearCursor();
    // The number of time ticks and the legend's wrap depend on the chart's width. The widget has
    // its new size by the time this event is delivered.
    if (watched == plot && event->type() == QEvent::Resize) fitToWidth();
    return QWidget::eventFilter(watched, event);
}

QColor TrendView::traceColour(int trace) const {
    // An index out of range gives the first or the last trace's colour, so the array is not read
    // past its ends.
    const int i = trace < 0 ? 0 : trace > 2 ? 2 : trace;
    return (dark_ ? darkColours : lightColours)[i];
}

QString TrendView::titleLine() const {
    const int power = powerAxisBox->currentIndex();
    const int second = secondAxisBox->currentIndex();
    QString units = power == 0   ? QStringLiteral("power in W")
                    : power == 1 ? QStringLiteral("power in dBm")
                                 : QStringLiteral("forward in dB relative to the reference");
    if (second == 0) units += QStringLiteral(", VSWR");
    if (second == 1) units += QStringLiteral(", return loss in dB");
    // The callback is optional; without it, or with an empty name, the title leaves out the source
    // and its divider.
    const QString source = sourceName ? sourceName() : QString();
    return QStringLiteral("VRXTool") + (source.isEmpty() ? QString() : QStringLiteral("  |  ") + source) +
           QStringLiteral("\n%1 to %2  |  %3").arg(localTime(visibleFromMs()), localTime(visibleToMs()), units);
}

// Gives the chart its export form for as long as the object lives, and its destructor undoes that
// on every way out, an early return included. Exports hold it as their first local, so that
// painter and writer are gone before the chart changes back. One at a time, since title_ has room
// for a single title.
struct TrendView::ExportLook {
    TrendView& v;
    bool cursor;
    bool dark;
    ExportLook(TrendView& view, bool paper) : v(view), cursor(view.cursorLine_->visible()), dark(view.dark_) {
        // Brings the chart up to date first, which also covers a view that was hidden while
        // samples came in.
        v.refresh();
        v.cursorLine_->setVisible(false);
        // Done before the title is made, because the title takes its colour from the legend's
        // text, which this sets.
        if (paper && dark) v.applyColours(false);
        v.title_ =
            new QCPTextElement(v.plot, v.titleLine(), QFont(v.font().family(), v.font().pointSize(), QFont::Bold));
        v.title_->setTextColor(v.plot->legend->textColor());
        // A new row 0 moves the legend and the chart down by one; the destructor removes the title
        // and then closes the empty row.
        v.plot->plotLayout()->insertRow(0);
        v.plot->plotLayout()->addElement(0, 0, v.title_);
        v.plot->plotLayout()->setRowStretchFactor(0, 0.001);
    }
    ~ExportLook() {
        v.plot->plotLayout()->remove(v.title_);
        v.plot->plotLayout()->simplify();
        // remove() has deleted the title, so the pointer must be cleared before applyColours()
        // below, which would otherwise colour it.
        v.title_ = nullptr;
        v.cursorLine_->setVisible(cursor);
        if (dark != v.dark_) v.applyColours(dark);
        v.plot->replot(QCustomPlot::rpQueuedReplot);
    }
};

void TrendView::renderExport(QCPPainter& painter, const QRectF& target) {
    // Laid out at about the chart's size on screen and scaled to the target, so that the
    // labels, the marks and the lines keep their proportions on a page of any resolution.
    const double logicalWidth = std::max(plot->width(), 900);
    // A chart 1200 wide on a target of 3600 by 2400 gives a scale of 3 and is laid out at 1200 by
    // 800. A chart narrower than 900 is laid out at 900, so the labels have room.
    const double scale = target.width() / logicalWidth;
    const int w = static_cast<int>(logicalWidth);
    const int h = std::max(200, static_cast<int>(target.height() / scale));
    painter.setMode(QCPPainter::pmVectorized);
    // Keeps the labels from being drawn as cached pictures, which would be enlarged along with the
    // page and look coarse. It adds to the mode set above and does not replace it.
    painter.setMode(QCPPainter::pmNoCaching);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    plot->toPainter(&painter, w, h);
    painter.restore();
}

QImage TrendView::pageImage(const QSize& size) {
    const ExportLook look(*this, true);
    QImage page(size, QImage::Format_RGB32);
    // The format has no transparency, so the page starts white wherever the chart does not paint.
    page.fill(Qt::white);
    QCPPainter painter(&page);
    renderExport(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return page;
}

bool TrendView::exportPng(const QString& path, int width, int height) {
    // A PNG keeps the colours on screen, dark ones included; PDF, print and page image ask for the
    // paper look. A width and height of 0 make savePng() use the chart's present size.
    const ExportLook look(*this, false);
    return plot->savePng(path, width, height);
}

bool TrendView::exportPdf(const QString& path, int width, int height) {
    const ExportLook look(*this, true);
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("VRXTool"));
    writer.setTitle(titleLine());
    if (width > 0 && height > 0) {
        // The size typed in the dialog is used as points, so 800 by 600 gives a page of 800 by 600
        // points, filled to its edges.
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    } else {
        // Without a size the page is a landscape one in the paper usual for the locale: Letter
        // with US units, A4 elsewhere.
        const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
        writer.setPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    }
    // Set before the painter begins and before the size is read, because width() and height()
    // count in dots of this resolution: a page 720 points wide is 10 inches, or 3000 dots.
    writer.setResolution(300);
    QCPPainter painter;
    if (!painter.begin(&writer)) return false;
    renderExport(painter, QRectF(0, 0, writer.width(), writer.height()));
    // An export counts as done only if the painter closes properly and the file is there with
    // something in it; a successful begin() says nothing about the writing that follows.
    return painter.end() && QFileInfo(path).size() > 0;
}

bool TrendView::csvHasRecords() const {
    const SampleStore& st = data_.store;
    // Compares the right edge with the first sample still kept singly: a range that ends before it
    // holds summaries alone.
    return st.lowerBound(visibleToMs() + 1) > st.detailIndex();
}

bool TrendView::exportCsv(const QString& path) {
    if (!csvWriter) return false;
    const SampleStore& st = data_.store;
    // Summaries are no records: the file holds those kept sample by sample, and says so.
    const std::uint64_t first = st.lowerBound(visibleFromMs()), last = st.lowerBound(visibleToMs() + 1);
    // If the range starts at index 1000 and single samples begin at 5000, the writer is given 5000
    // as its start.
    const std::uint64_t kept = std::max(first, st.detailIndex());
    if (!csvWriter(QFile::encodeName(path).toStdString(), kept, last)) return false;
    // The message appears only when part of the range was left out and something was written after
    // it.
    if (first < kept && kept < last)
        showMessage("The file holds the records from " + localTime(st.timeAt(kept)).toStdString() +
                        " on: of what is older than " + detailText(st.detailMs()).toStdString() +
                        " the Monitor keeps only summaries of " + std::to_string(SampleStore::blockSize) +
                        " samples, which are no records.",
                    "Export");
    return true;
}

void TrendView::printTo(QPagedPaintDevice& device) {
    const ExportLook look(*this, true);
    // The page inside the printer's margins, at least 10 mm.
    QPageLayout layout = device.pageLayout();
    QMarginsF m = layout.margins(QPageLayout::Millimeter);
    // Margins the printer needs are kept where they are larger: 4 mm becomes 10, 15 mm stays.
    m = QMarginsF(std::max(m.left(), 10.0), std::max(m.top(), 10.0), std::max(m.right(), 10.0),
                  std::max(m.bottom(), 10.0));
    // The units come first, because setMargins() reads its numbers in the units the layout has at
    // that moment.
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMargins(m);
    // Handed over before the painter begins, so that the viewport read below is that of the page
    // inside these margins.
    device.setPageLayout(layout);
    QCPPainter painter;
    if (!painter.begin(&device)) return;
    const QRect page = painter.viewport();
    renderExport(painter, QRectF(0, 0, page.width(), page.height()));
    painter.end();
}

QString TrendView::statisticsText() const {
    QString out;
    const QTableWidget* tables[2] = {visibleTable, resetTable};
    const QString names[2] = {QStringLiteral("Visible range"),
                              live_ ? QStringLiteral("Since Reset") : QStringLiteral("Whole log")};
    for (int t = 0; t < 2; ++t) {
        // The note goes between the two tables, straight after the visible range whose figures it
        // qualifies.
        if (t == 1 && !summaryLabel->text().isEmpty()) out += summaryLabel->text() + QLatin1Char('\n');
        out += names[t];
        for (const char* c : statisticsColumnNames) out += QLatin1Char('\t') + QString::fromLatin1(c);
        out += QLatin1Char('\n');
        for (int r = 0; r < tables[t]->rowCount(); ++r) {
            // A missing label or cell gives empty text and still gets its tabs, so the columns
            // stay in line when pasted into a spreadsheet.
            out += tables[t]->verticalHeaderItem(r) ? tables[t]->verticalHeaderItem(r)->text() : QString();
            for (int c = 0; c < tables[t]->columnCount(); ++c)
                out += QLatin1Char('\t') + (tables[t]->item(r, c) ? tables[t]->item(r, c)->text() : QString());
            out += QLatin1Char('\n');
        }
    }
    return out;
}

void TrendView::copyStatistics() {
    // The text is read from the tables' cells and not from the data, so they are filled afresh
    // first.
    refreshTables();
    QGuiApplication::clipboard()->setText(statisticsText());
}

void TrendView::exportDialog(int what) {
    auto fail = [](const QString& path) {
        showMessage("The file " + QDir::toNativeSeparators(path).toStdString() + " could not be written.", "Export");
    };
    auto askSize = [this](int& w, int& h) {
        bool ok = false;
        const QString answer = QInputDialog::getText(
            this, QStringLiteral("Chart Size"), QStringLiteral("Width x height in pixels:"), QLineEdit::Normal,
            QStringLiteral("%1x%2").arg(plot->width()).arg(plot->height()), &ok);
        if (!ok) return false;
        const QStringList parts = answer.split(QLatin1Char('x'));
        if (parts.size() != 2) return false;
        w = parts[0].trimmed().toInt();
        h = parts[1].trimmed().toInt();
        // Text that is not a number turns into 0 in toInt() and is turned down here by the same
        // lower bound.
        if (w < 16 || h < 16 || w > 20000 || h > 20000) {
            showMessage("Give the size as width x height, each from 16 to 20000 pixels.", "Chart Size");
            return false;
        }
        return true;
    };
    // Starts in the folder of the last export; a name without an extension gets the format's.
    auto ask = [this](const QString& caption, const QString& filter, const char* extension) {
        const QString folder = exportFolder ? exportFolder() : QString();
        // A callback, where one is set, takes the place of the file dialog. In both cases an empty
        // name means that the user cancelled, and callers then stop without a message.
        const QString chosen = chooseExportFile ? chooseExportFile(caption, folder, filter)
                                                : QFileDialog::getSaveFileName(this, caption, folder, filter);
        if (chosen.isEmpty()) return chosen;
        // The extension is added to the name as the file system's bytes, so it is encoded for the
        // call and decoded again afterwards.
        const QString path = QFile::decodeName(
            QByteArray::fromStdString(withDefaultExtension(QFile::encodeName(chosen).toStdString(), extension)));
        // The folder is reported as soon as it is chosen, before anything is written, so it is
        // remembered even if the export then fails.
        if (exportFolderChosen) exportFolderChosen(QFileInfo(path).absolutePath());
        return path;
    };
    // Left at 0 by the entries without a size, which exportPng() takes as the chart's own size and
    // exportPdf() as a standard page.
    int w = 0, h = 0;
    switch (what) {
        case 0:
        case 2: {
            if (what == 2 && !askSize(w, h)) return;
            const QString path = ask(QStringLiteral("Export Chart"), QStringLiteral("PNG images (*.png)"), ".png");
            if (!path.isEmpty() && !exportPng(path, w, h)) fail(path);
            break;
        }
        case 1:
        case 3: {
            if (what == 3 && !askSize(w, h)) return;
            const QString path = ask(QStringLiteral("Export Chart"), QStringLiteral("PDF files (*.pdf)"), ".pdf");
            if (!path.isEmpty() && !exportPdf(path, w, h)) fail(path);
            break;
        }
        case 4: {
            // Checked before the file dialog, so that nobody picks a name for an export that would
            // hold no records.
            if (!csvHasRecords()) {
                showMessage("The visible range is older than the " + detailText(data_.store.detailMs()).toStdString() +
                                " of which the Monitor keeps every sample: it holds only summaries, and no records "
                                "to export.",
                            "Export");
                return;
            }
            const QString path =
                ask(QStringLiteral("Export Visible Range"), QStringLiteral("CSV files (*.csv);;Logs (*.log)"), ".csv");
            if (!path.isEmpty() && !exportCsv(path)) fail(path);
            break;
        }
        case 5: copyStatistics(); break;
        case 6: {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageOrientation(QPageLayout::Landscape);
            QPrintDialog dialog(&printer, this);
            // A cancelled dialog leaves the chart untouched, as the export look is put on inside
            // printTo().
            if (dialog.exec() == QDialog::Accepted) printTo(printer);
            break;
        }
        default: break;
    }
}

}  // namespace vrx
