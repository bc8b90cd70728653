// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/SteadyWidgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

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

// The chart's background, drawn first of all into its picture.
class SteadyPlot::Backdrop : public QCPLayerable {
public:
    explicit Backdrop(SteadyPlot* plot) : QCPLayerable(plot), plot_(plot) {
        moveToLayer(plot->layer(QStringLiteral("background")), true);
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    // The chart clips each layer's objects a pixel higher than their rectangle.
    QRect clipRect() const override { return plot_->viewport().adjusted(0, 0, 0, 1); }
    void draw(QCPPainter* painter) override {
        if (plot_->mBackgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(plot_->viewport(), plot_->mBackgroundBrush);
    }

private:
    SteadyPlot* plot_;
};

SteadyPlot::SteadyPlot(QWidget* parent) : QCustomPlot(parent) {
    new Backdrop(this);  // the chart's own, as its layers are
    // Nothing is drawn on the overlay (no selection rectangle): as a layer of its own it would
    // cost a second picture of the whole chart, cleared and blended at every tick.
    if (QCPLayer* overlay = layer(QStringLiteral("overlay"))) overlay->setMode(QCPLayer::lmLogical);
    // Every pixel comes from the picture: nothing behind the chart is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SteadyPlot::paintEvent(QPaintEvent* event) {
    const bool whole = mPaintBuffers.size() == 1 && mBackgroundPixmap.isNull() &&
                       mBackgroundBrush.style() == Qt::SolidPattern && mBackgroundBrush.color().alpha() == 255 &&
                       qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF());
    if (!whole) {
        QCustomPlot::paintEvent(event);
        return;
    }
    QCPPainter painter(this);
    if (!painter.isActive()) return;
    // The picture is opaque: drawn over, it is copied (the engine's own fast path; a
    // composition of Source would take the span path, spread over Qt's thread pool).
    mPaintBuffers.first()->draw(&painter);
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

namespace {

// Draws a statistics cell from its text laid out once: the style's own drawing lays the text
// out and shapes it again at every repaint, which was most of a changed cell's cost. The panel
// behind it is still the style's (selection, hover).
class CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(StatsTable* table) : QStyledItemDelegate(table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QStaticText* text = table_->cellText(index.row(), index.column());
        if (!text || text->text() != index.data(Qt::DisplayRole).toString()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyle* style = table_->style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, table_);
        if (text->text().isEmpty()) return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                   : QPalette::Inactive;
        const QRect room = option.rect.adjusted(table_->textMargin(), 0, -table_->textMargin(), 0);
        const QSizeF size = text->size();
        // Right-aligned and centred in height in whole pixels, where the style puts it.
        const int height = std::min(qRound(size.height()), room.height());
        const QPointF at(room.right() + 1 - size.width(), room.top() + (room.height() - height) / 2);
        painter->save();
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(table_->font());
        painter->drawStaticText(at, *text);
        painter->restore();
    }

private:
    StatsTable* table_;
};

}  // namespace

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
    setItemDelegate(new CellPainter(this));
    keepCellTexts();
}

void StatsTable::keepCellTexts() { texts_.resize(static_cast<std::size_t>(std::max(0, rowCount() * columnCount()))); }

const QStaticText* StatsTable::cellText(int row, int column) const {
    if (row < 0 || column < 0 || column >= columnCount()) return nullptr;
    const auto i = static_cast<std::size_t>(row * columnCount() + column);
    return i < texts_.size() ? &texts_[i] : nullptr;
}

int StatsTable::textMargin() const { return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1; }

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
    QStaticText& laid = texts_[static_cast<std::size_t>(row * columnCount() + column)];
    laid.setText(text);
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font());
    it->setText(text);
    // The grid line takes a pixel of the column, as sizing to contents allows for.
    const int wanted = static_cast<int>(std::ceil(laid.size().width())) + 2 * textMargin() + (showGrid() ? 1 : 0);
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
    keepCellTexts();
    updateGeometry();
}

}  // namespace vrx
