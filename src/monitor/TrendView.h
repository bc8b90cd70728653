// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One tab of the Monitor: the trend chart of a TrendData (the live samples or a reopened log)
// with its controls, the statistics tables and the cursor readout, and the exports. The chart
// only draws what the store hands out for the visible span: about two points per pixel.

#include "base/RegionalSettings.h"
#include "monitor/EventList.h"
#include "monitor/MonitorSession.h"
#include "monitor/TrendData.h"
#include "monitor/TrendFormat.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPTextElement;
class QCPPainter;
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

    // Exports: the chart as on screen with a title line (program, source, time range,
    // units), the legend and the marks, and no cursor. PNG: width and height 0 give the
    // chart's size on screen. PDF: without a size, a landscape page of the local paper size
    // (A4, or Letter where the locale measures in inches) with margins; with one, a page of
    // that many points. Print fits the printer's page inside its margins.
    bool exportPng(const QString& path, int width = 0, int height = 0);
    bool exportPdf(const QString& path, int width = 0, int height = 0);
    // The CSV holds the records kept sample by sample; the user is told when the visible range
    // reaches back to summaries, which are no records.
    bool exportCsv(const QString& path);
    // The visible range holds samples kept one by one, which a CSV can hold.
    bool csvHasRecords() const;
    void printTo(QPagedPaintDevice& device);
    // The title line of an export (two lines: what, and when and in which units).
    QString titleLine() const;
    // A page as a PDF or print draws it, on an image of `size` pixels (white paper, the
    // margins left to the caller): to look at what paper gets.
    QImage pageImage(const QSize& size);
    // Both statistics tables as tab-separated text, one row a line, with their headers.
    QString statisticsText() const;
    void copyStatistics();
    // Runs an item of the Export menu, 0 to 6 in its order.
    void exportDialog(int what);

    CsvWriter csvWriter;
    const TrendData* trendData() const { return &data_; }
    // What the chart shows, for its title line: the meter's COM item and address, or the log.
    std::function<QString()> sourceName;
    // The decimal separator of the numbers; null: a period.
    const RegionalSettings* regional = nullptr;
    // Where the export dialogs start, and the folder of the last export (kept by the window).
    std::function<QString()> exportFolder;
    std::function<void(const QString&)> exportFolderChosen;
    // The enabled alarm limits, drawn as lines; the spans of active alarms, drawn as bands
    // (the live tab's; a log has neither).
    std::function<std::vector<AlarmLine>()> alarmLines;
    const std::deque<AlarmSpan>* alarmSpans = nullptr;
    // Limit lines and alarm bands shown.
    int limitLinesShown() const { return limitsShown_; }
    int alarmBandsShown() const { return bandsShown_; }
    // Asks for a file to export to (caption, folder, filter); tests answer it instead.
    std::function<QString(const QString&, const QString&, const QString&)> chooseExportFile;
    // What the user can reach.
    QCustomPlot* plot = nullptr;
    QTableWidget* visibleTable = nullptr;
    QTableWidget* resetTable = nullptr;
    // Where the visible range's statistics come from summaries: what they cover.
    QLabel* summaryLabel = nullptr;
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
    // The cursor line is shown (the pointer is over the chart).
    bool cursorShown() const;
    // The chart's colours follow the palette: dark behind light text gives the dark set.
    bool darkChart() const { return dark_; }
    // Trace colours, by trace (forward, reflected, second), for the scheme in force.
    QColor traceColour(int trace) const;
    // The axis the reflected power is drawn on (its own, left of the forward power's).
    QCPAxis* reflectedAxis() const { return rflAxis_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseSpan(int index);
    void setFollow(bool on);
    void rangeChangedByUser();
    void redrawChart();
    void refreshTables();
    void fillTable(QTableWidget* table, const std::array<RunningStats, channelCount>& stats);
    void updateReferenceControls();
    // What the numbers are written with, for the tables, the cursor and the peak.
    StatisticsInput formatInput(const std::array<RunningStats, channelCount>* stats) const;
    // Colours from the palette (dark: the dark set), for the screen; `forPaper` the light set.
    void applyColours(bool darkSet);
    void updateLegend();
    void fitToWidth();
    void clearCursor();
    // Paints the chart as exported into `target` of `painter`, laid out at a size whose
    // fonts and marks read at the target's scale.
    void renderExport(QCPPainter& painter, const QRectF& target);
    // Shows the title and hides the cursor for an export; the destructor puts them back.
    struct ExportLook;

    TrendData& data_;
    bool live_;
    QCPGraph* graphs_[3] = {};
    QCPGraph* overGraph_ = nullptr;     // forward's over-range marks (and the legend's entry)
    QCPGraph* overRflGraph_ = nullptr;  // reflected's, on its axis
    std::vector<QCPItemRect*> gapRects_;
    int gapsShown_ = 0;
    unsigned legendKey_ = ~0u;  // what the legend was last laid out for
    QCPItemStraightLine* cursorLine_ = nullptr;
    QCPAxis* rflAxis_ = nullptr;
    QCPGraph* gapLegend_ = nullptr;  // no data: the legend's entry for the shading
    QCPGraph* limitLegend_ = nullptr;
    QCPGraph* bandLegend_ = nullptr;
    std::vector<QCPItemStraightLine*> limitItems_;
    std::vector<QCPItemRect*> bandRects_;
    int limitsShown_ = 0;
    int bandsShown_ = 0;
    void drawAlarms(int power, int second, double secondsPerPixel);
    QCPTextElement* title_ = nullptr;
    bool dark_ = false;
    bool applyingColours_ = false;
    bool settingRange_ = false;
    bool dirty_ = true;
    std::int64_t spanMs_ = 600'000;
};

}  // namespace vrx
