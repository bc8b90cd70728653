// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One tab of the Monitor: the trend chart of a TrendData (the live samples or a reopened log)
// with its controls, the statistics tables and the cursor readout, and the exports. The chart
// only draws what the store hands out for the visible span: about two points per pixel.

#include "monitor/TrendData.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCustomPlot;
class QLabel;
class QPagedPaintDevice;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace vrx {

// The choices a user makes on a tab, kept between runs.
struct TrendChoices {
    int spanIndex = 1;  // into trendSpans
    bool follow = true;
    int powerAxis = 0;   // 0 W, 1 dBm, 2 relative dB
    int secondAxis = 0;  // 0 VSWR, 1 return loss, 2 none
    bool showFwd = true;
    bool showRfl = true;
    bool showSecond = true;
};

// The span buttons: 1 min, 10 min, 1 h, 24 h and All (0).
inline constexpr std::int64_t trendSpans[] = {60'000, 600'000, 3'600'000, 86'400'000, 0};
inline constexpr int trendSpanCount = 5;

class TrendView : public QWidget {
    Q_OBJECT
public:
    // A log's records by store index, for the CSV of the visible range: given the indices
    // [first, last) it writes their lines (header included) to a file; false on failure.
    using CsvWriter = std::function<bool(const std::string& path, std::uint64_t first, std::uint64_t last)>;

    TrendView(TrendData& trend, bool live, QWidget* parent = nullptr);
    ~TrendView() override;

    TrendChoices choices() const;
    void applyChoices(const TrendChoices& c);

    // New samples have arrived: follow them when following, redraw when shown.
    void samplesAdded();
    // Redraws the chart and the tables now.
    void refresh();
    // Shows the whole store.
    void fitAll();
    // The visible time span in ms since 1970.
    std::int64_t visibleFromMs() const;
    std::int64_t visibleToMs() const;
    void setVisibleRange(std::int64_t fromMs, std::int64_t toMs);
    bool following() const;

    // Exports. Width and height 0: the chart's size on screen.
    bool exportPng(const QString& path, int width = 0, int height = 0);
    bool exportPdf(const QString& path, int width = 0, int height = 0);
    bool exportCsv(const QString& path);
    void printTo(QPagedPaintDevice& device);
    // Both statistics tables as tab-separated text, one row a line, with their headers.
    QString statisticsText() const;
    void copyStatistics();

    CsvWriter csvWriter;
    const TrendData* trendData() const { return &data_; }

    // What the user can reach.
    QCustomPlot* plot = nullptr;
    QTableWidget* visibleTable = nullptr;
    QTableWidget* resetTable = nullptr;
    QLabel* peakLabel = nullptr;
    QLabel* referenceLabel = nullptr;
    QLabel* cursorLabel = nullptr;
    QButtonGroup* spanGroup = nullptr;
    QToolButton* followButton = nullptr;
    QComboBox* powerAxisBox = nullptr;
    QComboBox* secondAxisBox = nullptr;
    QCheckBox* fwdBox = nullptr;
    QCheckBox* rflBox = nullptr;
    QCheckBox* secondBox = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* setReferenceButton = nullptr;
    QPushButton* clearReferenceButton = nullptr;
    QToolButton* exportButton = nullptr;

    // The number of points the chart drew last, per trace (forward, reflected, second).
    std::size_t pointsDrawn(int trace) const;
    // Gap rectangles shown.
    int gapsShown() const { return gapsShown_; }
    // Over-range marks shown.
    std::size_t overRangeMarks() const;

    // The readout for the time under the cursor (also what the label shows on mouse move).
    QString cursorText(std::int64_t utcMs) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void chooseSpan(int index);
    void setFollow(bool on);
    void rangeChangedByUser();
    void redrawChart();
    void refreshTables();
    void fillTable(QTableWidget* table, const std::array<RunningStats, channelCount>& stats);
    void updateReferenceControls();
    void exportDialog(int what);

    TrendData& data_;
    bool live_;
    QCPGraph* graphs_[3] = {};
    QCPGraph* overGraph_ = nullptr;
    std::vector<QCPItemRect*> gapRects_;
    int gapsShown_ = 0;
    QCPItemStraightLine* cursorLine_ = nullptr;
    bool settingRange_ = false;
    bool dirty_ = true;
    std::int64_t spanMs_ = 600'000;
};

}  // namespace vrx
