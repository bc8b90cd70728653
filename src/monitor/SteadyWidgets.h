// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Widgets whose texts change at every tick without laying their window out again. Any change
// of a size hint in the Monitor lays out every widget up to the window, and the tab widget on
// the way repaints all of its page: at two ticks a second that is most of the Monitor's cost.
//
// The statistics table: a header that sizes its sections to their contents measures every cell
// of a row or column at each changed cell, and a table adjusting to its contents asks for a new
// size at each change. Here the rows have one fixed height, a column widens only when a new
// text does not fit (it never narrows while shown, so nothing jitters), and the table asks for
// a new size only then: a changed cell repaints that cell alone.

#include <qcustomplot.h>

#include <QStaticText>
#include <QTableWidget>

#include <vector>

class QLabel;

namespace vrx {

// The shade of a gap in the chart, filled in bands of 64 rows of whole pixels. Qt's raster
// engine spreads a fill of more than 96 spans over its thread pool, waking a dozen threads at
// every tick for a translucent rectangle that takes microseconds on this one.
class GapShade : public QCPItemRect {
public:
    explicit GapShade(QCustomPlot* plot);

protected:
    void draw(QCPPainter* painter) override;
};

// A chart that shows its one picture by copying it. The stock chart fills itself with its
// background and then blends its picture, transparent where nothing was drawn, over that: two
// passes over every pixel at each tick. Here the picture's first layer paints the background,
// so the picture is whole and is copied as it is. With another layout of pictures (a layer of
// its own, a background image) it paints as the stock chart does.
class SteadyPlot : public QCustomPlot {
public:
    explicit SteadyPlot(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Backdrop;
    friend class Backdrop;
};

// Shows `text` in a label of one fixed height that widens (never narrows) when a text no
// longer fits; a new text of the same size repaints the label alone.
void setSteadyText(QLabel& label, const QString& text);

class StatsTable : public QTableWidget {
public:
    StatsTable(int rows, int columns, QWidget* parent = nullptr);

    // Shows `text` in the cell (an item aligned right, made on first use) when it differs from
    // what is shown; widens its column when the text no longer fits.
    void setCell(int row, int column, const QString& text);
    // The row labels, each set only when it differs.
    void setRowLabel(int row, const QString& text);
    void setRows(int rows);

    // As large as its contents, as a table adjusting to its contents is.
    QSize sizeHint() const override;

    // The cell's text laid out once, when it changed: a repaint draws its glyphs as they are.
    const QStaticText* cellText(int row, int column) const;
    // Room a cell's text leaves at each side, as the style gives it.
    int textMargin() const;

private:
    void keepCellTexts();

    int rowHeight_ = 0;
    std::vector<QStaticText> texts_;  // row by row, as the cells
};

}  // namespace vrx
