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
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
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

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct StatRow {
    const char* name;
    Channel channel;
};
constexpr StatRow statRows[] = {
    {"Forward W", chFwdPower},        {"Reflected W", chRflPower}, {"VSWR", chVswr},
    {"Return loss dB", chReturnLoss}, {"Match %", chMatchEff},
};
constexpr int baseRows = 5;
const char* const statColumns[] = {"Current", "Minimum", "Maximum", "Mean", "Std. dev.", "Samples"};

QString number(double v) {
    if (!std::isfinite(v)) return {};
    return QLocale().toString(v, 'g', 6);
}

QTableWidget* statsTable(QWidget* parent, const char* name) {
    auto* t = new StatsTable(baseRows, 6, parent);
    t->setObjectName(QString::fromLatin1(name));
    QStringList cols;
    for (const char* c : statColumns) cols << QString::fromLatin1(c);
    t->setHorizontalHeaderLabels(cols);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->resizeColumnsToContents();
    return t;
}

QString localTime(std::int64_t ms) {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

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
        spanGroup->addButton(b, i);
        row->addWidget(b);
    }
    spanGroup->setExclusive(true);
    followButton = new QToolButton(this);
    followButton->setObjectName(QStringLiteral("followButton"));
    followButton->setText(QStringLiteral("Follow"));
    followButton->setCheckable(true);
    followButton->setToolTip(QStringLiteral("Keep the newest sample at the right edge; off: paused"));
    followButton->setVisible(live_);  // a log does not grow
    row->addWidget(followButton);
    row->addSpacing(12);
    powerAxisBox = new QComboBox(this);
    powerAxisBox->setObjectName(QStringLiteral("powerAxisBox"));
    powerAxisBox->addItems(
        {QStringLiteral("Power in W"), QStringLiteral("Power in dBm"), QStringLiteral("Relative dB")});
    row->addWidget(powerAxisBox);
    secondAxisBox = new QComboBox(this);
    secondAxisBox->setObjectName(QStringLiteral("secondAxisBox"));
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
    peakLabel->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("Peak forward: -0.000000 W at 2000-00-00 00:00:00")));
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
    plot = new QCustomPlot(left);
    plot->setObjectName(QStringLiteral("trendPlot"));
    plot->setMinimumSize(400, 250);
    // The chart paints every pixel of itself from its buffer: its redraw at each tick need
    // not paint the widgets behind it first.
    plot->setAttribute(Qt::WA_OpaquePaintEvent);
    cursorLabel = new QLabel(left);
    cursorLabel->setObjectName(QStringLiteral("cursorLabel"));
    cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    leftLayout->addWidget(plot, 1);
    leftLayout->addWidget(cursorLabel);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("<b>Visible range</b>"), right));
    visibleTable = statsTable(right, "visibleTable");
    rightLayout->addWidget(visibleTable);
    rightLayout->addWidget(
        new QLabel(live_ ? QStringLiteral("<b>Since Reset</b>") : QStringLiteral("<b>Whole log</b>"), right));
    resetTable = statsTable(right, "resetTable");
    rightLayout->addWidget(resetTable);
    rightLayout->addStretch(1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    top->addWidget(split, 1);

    // The chart: time in local time, power on the left, VSWR or return loss on the right.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd"));
    plot->xAxis->setTicker(ticker);
    plot->yAxis2->setVisible(true);
    const QColor colours[3] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xd0, 0x60, 0x10), QColor(0x30, 0x90, 0x30)};
    for (int i = 0; i < 3; ++i) {
        graphs_[i] = plot->addGraph(plot->xAxis, i == 2 ? plot->yAxis2 : plot->yAxis);
        // One pixel wide: the raster engine's fast path for the long polylines.
        graphs_[i]->setPen(QPen(colours[i], 1));
        graphs_[i]->setAdaptiveSampling(true);
    }
    graphs_[0]->setName(QStringLiteral("Forward"));
    graphs_[1]->setName(QStringLiteral("Reflected"));
    overGraph_ = plot->addGraph(plot->xAxis, plot->yAxis);
    overGraph_->setName(QStringLiteral("Overrange"));
    overGraph_->setLineStyle(QCPGraph::lsNone);
    overGraph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangle, QPen(Qt::red, 1.5), QBrush(Qt::red), 7));
    cursorLine_ = new QCPItemStraightLine(plot);
    cursorLine_->setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    cursorLine_->setVisible(false);
    plot->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->axisRect()->setRangeDrag(Qt::Horizontal);
    plot->axisRect()->setRangeZoom(Qt::Horizontal);

    connect(spanGroup, &QButtonGroup::idClicked, this, &TrendView::chooseSpan);
    connect(followButton, &QToolButton::toggled, this, &TrendView::setFollow);
    for (QComboBox* b : {powerAxisBox, secondAxisBox})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    for (QCheckBox* b : {fwdBox, rflBox, secondBox}) connect(b, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!settingRange_) rangeChangedByUser();
    });
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this] { fitAll(); });
    connect(plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        const double x = plot->xAxis->pixelToCoord(e->position().x());
        cursorLine_->point1->setCoords(x, 0);
        cursorLine_->point2->setCoords(x, 1);
        cursorLine_->setVisible(true);
        cursorLabel->setText(cursorText(static_cast<std::int64_t>(std::llround(x * 1000.0))));
        plot->replot(QCustomPlot::rpQueuedReplot);
    });
    connect(resetButton, &QPushButton::clicked, this, [this] {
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
        updateReferenceControls();
        refresh();
    });

    applyChoices(TrendChoices{});
    if (!live_) {
        followButton->setChecked(false);
        spanGroup->button(trendSpanCount - 1)->setChecked(true);
        spanMs_ = 0;
    }
    updateReferenceControls();
}

TrendView::~TrendView() = default;

TrendChoices TrendView::choices() const {
    TrendChoices c;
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
    const QSignalBlocker b1(powerAxisBox), b2(secondAxisBox), b3(fwdBox), b4(rflBox), b5(secondBox), b6(followButton);
    // Relative dB needs a reference; a new run starts without one.
    powerAxisBox->setCurrentIndex(c.powerAxis == 2 && !data_.reference() ? 0 : std::clamp(c.powerAxis, 0, 2));
    secondAxisBox->setCurrentIndex(std::clamp(c.secondAxis, 0, 2));
    fwdBox->setChecked(c.showFwd);
    rflBox->setChecked(c.showRfl);
    secondBox->setChecked(c.showSecond);
    followButton->setChecked(c.follow && live_);
    const int span = std::clamp(c.spanIndex, 0, trendSpanCount - 1);
    spanGroup->button(span)->setChecked(true);
    spanMs_ = trendSpans[span];
    dirty_ = true;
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
    if (following() && !data_.store.empty()) to = data_.store.timeAt(data_.store.endIndex() - 1);
    setVisibleRange(to - spanMs_, to);
}

void TrendView::setFollow(bool on) {
    if (on) samplesAdded();
}

void TrendView::rangeChangedByUser() {
    // Dragging or zooming pauses: the user is looking at something.
    if (following()) {
        const QSignalBlocker b(followButton);
        followButton->setChecked(false);
    }
    if (spanGroup->checkedButton()) {
        spanGroup->setExclusive(false);
        spanGroup->checkedButton()->setChecked(false);
        spanGroup->setExclusive(true);
    }
    spanMs_ = visibleToMs() - visibleFromMs();
    refresh();
}

void TrendView::samplesAdded() {
    const SampleStore& st = data_.store;
    if (following() && !st.empty()) {
        const std::int64_t newest = st.timeAt(st.endIndex() - 1);
        const std::int64_t span =
            spanMs_ > 0 ? spanMs_ : std::max<std::int64_t>(newest - st.timeAt(st.firstIndex()), 1000);
        settingRange_ = true;
        plot->xAxis->setRange(static_cast<double>(newest - span) / 1000.0, static_cast<double>(newest) / 1000.0);
        settingRange_ = false;
    }
    dirty_ = true;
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
    spanGroup->button(trendSpanCount - 1)->setChecked(true);
    std::int64_t from = st.timeAt(st.firstIndex()), to = st.timeAt(st.endIndex() - 1);
    if (to - from < 1000) to = from + 1000;
    setVisibleRange(from, to);
}

std::int64_t TrendView::visibleFromMs() const { return std::llround(plot->xAxis->range().lower * 1000.0); }
std::int64_t TrendView::visibleToMs() const { return std::llround(plot->xAxis->range().upper * 1000.0); }

void TrendView::setVisibleRange(std::int64_t fromMs, std::int64_t toMs) {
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
    const int width = std::max(100, plot->axisRect()->width() > 0 ? plot->axisRect()->width() : plot->width());
    const int power = powerAxisBox->currentIndex();
    const int second = secondAxisBox->currentIndex();
    const Channel channels[3] = {power == 1 ? chFwdDbm : chFwdPower, power == 1 ? chRflDbm : chRflPower,
                                 second == 1 ? chReturnLoss : chVswr};
    const bool shown[3] = {fwdBox->isChecked(), rflBox->isChecked() && power != 2,
                           secondBox->isChecked() && second != 2};
    std::vector<SampleStore::Point> points, over;
    QVector<QCPGraphData> overData;
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int g = 0; g < 3; ++g) {
        graphs_[g]->setVisible(shown[g]);
        QVector<QCPGraphData> v;
        if (shown[g]) {
            st.drawPoints(from, to, width, channels[g], points, g < 2 ? &over : nullptr);
            v.reserve(static_cast<qsizetype>(points.size()));
            const int axis = g == 2 ? 1 : 0;
            for (const auto& p : points) {
                const double y = (g == 0 && power == 2) ? data_.relativeDb(p.value) : p.value;
                v.push_back(QCPGraphData(p.seconds, y));
                if (std::isfinite(y)) {
                    lo[axis] = std::min(lo[axis], y);
                    hi[axis] = std::max(hi[axis], y);
                }
            }
            if (g < 2)
                for (const auto& p : over)
                    overData.push_back(
                        QCPGraphData(p.seconds, (g == 0 && power == 2) ? data_.relativeDb(p.value) : p.value));
        }
        graphs_[g]->data()->set(v, true);
    }
    std::sort(overData.begin(), overData.end(),
              [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; });
    overGraph_->data()->set(overData, true);

    // Both value axes fit what is visible, with a margin.
    QCPAxis* axes[2] = {plot->yAxis, plot->yAxis2};
    for (int a = 0; a < 2; ++a) {
        if (lo[a] > hi[a]) continue;
        const double margin = std::max((hi[a] - lo[a]) * 0.08, std::max(std::abs(hi[a]) * 0.02, 1e-9));
        axes[a]->setRange(lo[a] - margin, hi[a] + margin);
    }
    plot->yAxis->setLabel(power == 0   ? QStringLiteral("Power (W)")
                          : power == 1 ? QStringLiteral("Power (dBm)")
                                       : QStringLiteral("Forward relative to reference (dB)"));
    plot->yAxis2->setLabel(second == 0   ? QStringLiteral("VSWR")
                           : second == 1 ? QStringLiteral("Return loss (dB)")
                                         : QString());
    plot->yAxis2->setVisible(second != 2);

    // Gaps: shaded from the first sample without a reading to the next reading. Runs closer
    // than a pixel share one rectangle, so a flapping link cannot make thousands.
    const std::uint64_t a = st.lowerBound(from), b = std::min(st.endIndex(), st.lowerBound(to) + 1);
    const double secondsPerPixel = static_cast<double>(to - from) / 1000.0 / width;
    int used = 0;
    double runFrom = 0, runTo = 0;
    bool open = false;
    auto flush = [&] {
        if (!open) return;
        if (used == static_cast<int>(gapRects_.size())) {
            auto* r = new GapShade(plot);
            r->setLayer(QStringLiteral("grid"));
            r->setPen(Qt::NoPen);
            r->setBrush(QColor(0x90, 0x90, 0x90, 70));
            r->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
            r->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
            r->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
            r->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
            gapRects_.push_back(r);
        }
        QCPItemRect* r = gapRects_[static_cast<std::size_t>(used++)];
        r->topLeft->setCoords(runFrom, 0);
        r->bottomRight->setCoords(std::max(runTo, runFrom + secondsPerPixel), 1);
        r->setVisible(true);
        open = false;
    };
    if (!st.empty() && a < st.endIndex()) {
        for (const GapRun& g : st.gapRuns(a > st.firstIndex() ? a - 1 : a, b)) {
            const double s0 = static_cast<double>(st.timeAt(g.first)) / 1000.0;
            const double s1 =
                static_cast<double>(g.end < st.endIndex() ? st.timeAt(g.end) : st.timeAt(g.end - 1) + 500) / 1000.0;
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
    plot->replot();
}

std::size_t TrendView::pointsDrawn(int trace) const {
    return graphs_[trace]->visible() ? static_cast<std::size_t>(graphs_[trace]->data()->size()) : 0;
}

std::size_t TrendView::overRangeMarks() const { return static_cast<std::size_t>(overGraph_->data()->size()); }

void TrendView::fillTable(QTableWidget* table, const std::array<RunningStats, channelCount>& s) {
    const auto newest = data_.newestData();
    const bool withRef = data_.reference().has_value();
    auto* t = static_cast<StatsTable*>(table);
    t->setRows(withRef ? baseRows + 2 : baseRows);
    auto set = [&](int r, int c, const QString& text) { t->setCell(r, c, text); };
    for (int r = 0; r < baseRows; ++r) {
        const Channel ch = statRows[r].channel;
        t->setRowLabel(r, QString::fromLatin1(statRows[r].name));
        const RunningStats& x = s[ch];
        set(r, 0, newest ? number(newest->values[ch]) : QString());
        set(r, 1, number(x.minOrNaN()));
        set(r, 2, number(x.maxOrNaN()));
        set(r, 3, number(x.meanOrNaN()));
        set(r, 4, number(x.stdDev()));
        set(r, 5, QString::number(x.count));
    }
    if (withRef) {
        const RunningStats& f = s[chFwdPower];
        const double cur = newest ? newest->values[chFwdPower] : nan;
        t->setRowLabel(baseRows, QStringLiteral("Fwd rel. dB"));
        t->setRowLabel(baseRows + 1, QStringLiteral("Fwd rel. %"));
        set(baseRows, 0, number(data_.relativeDb(cur)));
        set(baseRows, 1, number(data_.relativeDb(f.minOrNaN())));
        set(baseRows, 2, number(data_.relativeDb(f.maxOrNaN())));
        set(baseRows, 3, number(data_.relativeDb(f.meanOrNaN())));
        set(baseRows, 4, QString());
        set(baseRows, 5, QString::number(f.count));
        set(baseRows + 1, 0, number(data_.relativePercent(cur)));
        set(baseRows + 1, 1, number(data_.relativePercent(f.minOrNaN())));
        set(baseRows + 1, 2, number(data_.relativePercent(f.maxOrNaN())));
        set(baseRows + 1, 3, number(data_.relativePercent(f.meanOrNaN())));
        set(baseRows + 1, 4, number(f.count ? 100.0 * f.stdDev() / *data_.reference() : nan));
        set(baseRows + 1, 5, QString::number(f.count));
    }
}

void TrendView::refreshTables() {
    const SampleStore& st = data_.store;
    const RangeSummary visible = st.summarize(st.lowerBound(visibleFromMs()), st.lowerBound(visibleToMs() + 1));
    fillTable(visibleTable, visible.stats);
    fillTable(resetTable, data_.sinceReset());
    if (std::isfinite(data_.peakFwd()))
        setSteadyText(
            *peakLabel,
            QStringLiteral("Peak forward: %1 W at %2").arg(number(data_.peakFwd()), localTime(data_.peakMs())));
    else
        setSteadyText(*peakLabel, QStringLiteral("Peak forward: none yet"));
}

void TrendView::updateReferenceControls() {
    const bool has = data_.reference().has_value();
    clearReferenceButton->setEnabled(has);
    referenceLabel->setText(has ? QStringLiteral("Reference: %1 W").arg(number(*data_.reference()))
                                : QStringLiteral("No reference"));
    auto* model = qobject_cast<QStandardItemModel*>(powerAxisBox->model());
    if (model && model->item(2)) model->item(2)->setEnabled(has);
    if (!has && powerAxisBox->currentIndex() == 2) powerAxisBox->setCurrentIndex(0);
}

QString TrendView::cursorText(std::int64_t utcMs) const {
    const SampleStore& st = data_.store;
    if (st.empty()) return {};
    std::uint64_t i = st.lowerBound(utcMs);
    // The nearer of the samples either side.
    if (i == st.endIndex() || (i > st.firstIndex() && utcMs - st.timeAt(i - 1) < st.timeAt(i) - utcMs)) --i;
    const StoreSample s = st.at(i);
    QString text = localTime(s.utcMs) + QStringLiteral("   ");
    if (!(s.flags & sampleData)) return text + QStringLiteral("no reading");
    text += QStringLiteral("Fwd %1 W (%2 dBm)   Rfl %3 W (%4 dBm)   VSWR %5   RL %6 dB   Match %7 %")
                .arg(number(s.values[chFwdPower]), number(s.values[chFwdDbm]), number(s.values[chRflPower]),
                     number(s.values[chRflDbm]), number(s.values[chVswr]), number(s.values[chReturnLoss]),
                     number(s.values[chMatchEff]));
    if (data_.reference()) text += QStringLiteral("   Rel %1 dB").arg(number(data_.relativeDb(s.values[chFwdPower])));
    if (s.flags & sampleOverRange) text += QStringLiteral("   OVERRANGE");
    return text;
}

bool TrendView::exportPng(const QString& path, int width, int height) {
    refresh();
    return plot->savePng(path, width, height);
}

bool TrendView::exportPdf(const QString& path, int width, int height) {
    refresh();
    return plot->savePdf(path, width, height);
}

bool TrendView::exportCsv(const QString& path) {
    if (!csvWriter) return false;
    const SampleStore& st = data_.store;
    return csvWriter(QFile::encodeName(path).toStdString(), st.lowerBound(visibleFromMs()),
                     st.lowerBound(visibleToMs() + 1));
}

void TrendView::printTo(QPagedPaintDevice& device) {
    refresh();
    QCPPainter painter(&device);
    const QRect page = painter.viewport();
    plot->toPainter(&painter, page.width(), page.height());
}

QString TrendView::statisticsText() const {
    QString out;
    const QTableWidget* tables[2] = {visibleTable, resetTable};
    const QString names[2] = {QStringLiteral("Visible range"),
                              live_ ? QStringLiteral("Since Reset") : QStringLiteral("Whole log")};
    for (int t = 0; t < 2; ++t) {
        out += names[t];
        for (const char* c : statColumns) out += QLatin1Char('\t') + QString::fromLatin1(c);
        out += QLatin1Char('\n');
        for (int r = 0; r < tables[t]->rowCount(); ++r) {
            out += tables[t]->verticalHeaderItem(r) ? tables[t]->verticalHeaderItem(r)->text() : QString();
            for (int c = 0; c < tables[t]->columnCount(); ++c)
                out += QLatin1Char('\t') + (tables[t]->item(r, c) ? tables[t]->item(r, c)->text() : QString());
            out += QLatin1Char('\n');
        }
    }
    return out;
}

void TrendView::copyStatistics() {
    refreshTables();
    QGuiApplication::clipboard()->setText(statisticsText());
}

void TrendView::exportDialog(int what) {
    auto fail = [](const QString& path) {
        showMessage("The file " + QDir::toNativeSeparators(path).toStdString() + " could not be written.", "Export");
    };
    auto askSize = [this](int& w, int& h) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Chart Size"),
                                                   QStringLiteral("Width x height in pixels:"), QLineEdit::Normal,
                                                   QStringLiteral("%1x%2").arg(plot->width()).arg(plot->height()), &ok);
        if (!ok) return false;
        const QStringList parts = text.split(QLatin1Char('x'));
        if (parts.size() != 2) return false;
        w = parts[0].trimmed().toInt();
        h = parts[1].trimmed().toInt();
        if (w < 16 || h < 16 || w > 20000 || h > 20000) {
            showMessage("Give the size as width x height, each from 16 to 20000 pixels.", "Chart Size");
            return false;
        }
        return true;
    };
    int w = 0, h = 0;
    switch (what) {
        case 0:
        case 2: {
            if (what == 2 && !askSize(w, h)) return;
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Chart"), QString(),
                                                              QStringLiteral("PNG images (*.png)"));
            if (!path.isEmpty() && !exportPng(path, w, h)) fail(path);
            break;
        }
        case 1:
        case 3: {
            if (what == 3 && !askSize(w, h)) return;
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Chart"), QString(),
                                                              QStringLiteral("PDF files (*.pdf)"));
            if (!path.isEmpty() && !exportPdf(path, w, h)) fail(path);
            break;
        }
        case 4: {
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Visible Range"), QString(),
                                                              QStringLiteral("Logs (*.csv *.log)"));
            if (!path.isEmpty() && !exportCsv(path)) fail(path);
            break;
        }
        case 5: copyStatistics(); break;
        case 6: {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageOrientation(QPageLayout::Landscape);
            QPrintDialog dialog(&printer, this);
            if (dialog.exec() == QDialog::Accepted) printTo(printer);
            break;
        }
        default: break;
    }
}

}  // namespace vrx
