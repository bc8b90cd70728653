// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/SteadyWidgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace vrx {

GapShade::GapShade(QCustomPlot* plot) : QCPItemRect(plot) {
    // One span a row: antialiased edges would make three.
    setAntialiased(false);
}

void GapShade::draw(QCPPainter* painter) {
    const QRectF shade = QRectF(topLeft->pixelPosition(), bottomRight->pixelPosition()).normalized() & clipRect();
    if (shade.isEmpty()) return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(mainBrush());
    constexpr int band = 64;
    const int end = qRound(shade.bottom());
    for (int y = qRound(shade.top()); y < end; y += band)
        painter->drawRect(QRectF(shade.left(), y, shade.width(), std::min(band, end - y)));
}

void setSteadyText(QLabel& label, const QString& text) {
    if (label.text() == text) return;
    label.setText(text);
    const QSize wanted = label.sizeHint();
    // A whole line of the font, which some fonts' hint leaves a pixel short of.
    const QMargins margins = label.contentsMargins();
    const int height =
        std::max(wanted.height(), label.fontMetrics().height() + 2 * label.margin() + margins.top() + margins.bottom());
    const bool fixed = label.minimumWidth() == label.maximumWidth() && label.minimumHeight() == label.maximumHeight();
    if (!fixed)
        label.setFixedSize(std::max(label.minimumWidth(), wanted.width()), height);
    else if (height != label.minimumHeight())  // another font: fitted anew
        label.setFixedSize(wanted.width(), height);
    else if (wanted.width() > label.maximumWidth())
        label.setFixedSize(wanted.width(), height);
}

StatsTable::StatsTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
    // As high as sizing to contents made a row of text: the larger of a label's and a cell's
    // size hint.
    QHeaderView* labels = verticalHeader();
    rowHeight_ = labels->sectionSizeHint(0);
    if (rows > 0 && columns > 0) {
        setItem(0, 0, new QTableWidgetItem(QStringLiteral("0")));
        rowHeight_ = std::max(rowHeight_, sizeHintForIndex(model()->index(0, 0)).height());
        delete takeItem(0, 0);
    }
    labels->setSectionResizeMode(QHeaderView::Fixed);
    labels->setDefaultSectionSize(rowHeight_);
    for (int r = 0; r < rows; ++r) labels->resizeSection(r, rowHeight_);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Its size hint is its own (below): a change of a cell does not lay the window out.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
}

QSize StatsTable::sizeHint() const {
    const int f = 2 * frameWidth();
    QSize s = viewportSizeHint() + QSize(f, f);
    if (!verticalScrollBar()->isHidden() && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        s.rwidth() += verticalScrollBar()->sizeHint().width();
    if (!horizontalScrollBar()->isHidden() && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

void StatsTable::setCell(int row, int column, const QString& text) {
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, column, it);
    }
    if (it->text() == text) return;
    it->setText(text);
    // The grid line takes a pixel of the column, as sizing to contents allows for.
    const int wanted = sizeHintForIndex(model()->index(row, column)).width() + (showGrid() ? 1 : 0);
    if (wanted > columnWidth(column)) {
        setColumnWidth(column, wanted);
        // A table of a fixed width keeps showing all its columns.
        if (minimumWidth() == maximumWidth()) setFixedWidth(sizeHint().width());
        updateGeometry();
    }
}

void StatsTable::setRowLabel(int row, const QString& text) {
    const QTableWidgetItem* head = verticalHeaderItem(row);
    if (head && head->text() == text) return;
    setVerticalHeaderItem(row, new QTableWidgetItem(text));
    updateGeometry();
}

void StatsTable::setRows(int rows) {
    if (rows == rowCount()) return;
    setRowCount(rows);
    updateGeometry();
}

}  // namespace vrx
