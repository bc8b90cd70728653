// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/SetupGridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "setups/SetupGridModel.h"
#include "setups/SetupTextValidator.h"

namespace vrx {

namespace {

using Col = SetupGridModel::Column;

// Columns 2 to 5 and 9. createEditor asks for a text entry limit first, so this test decides only
// for columns whose limit is 0.
bool isNumberColumn(int col) {
    return (col >= Col::colCableLoss && col <= Col::colCouplerOffset) || col == Col::colFwdScale;
}

// The label is read from the model at each paint, so nothing about a row's button is kept here.
// The face is inset one pixel on each side of the cell.
QStyleOptionButton buttonOption(const QStyleOptionViewItem& option, const QModelIndex& index) {
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = index.data(Qt::DisplayRole).toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    return button;
}

}  // namespace

QWidget* SetupGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const int col = index.column();
    // A null return means that no editor opens. The protect box is toggled through the base
    // class's editorEvent instead, and the lock button through this delegate's own.
    if (col == Col::colLock || col == Col::colPassword || col == Col::colProtect) return nullptr;
    QWidget* created = nullptr;
    if (const int limit = SetupGridModel::entryLimit(col); limit > 0) {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(limit);
        // The line edit is the validator's parent and deletes it along with itself.
        edit->setValidator(new SetupTextValidator(edit));
        edit->setFrame(false);
        created = edit;
    } else if (isNumberColumn(col)) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        // What a setup line can carry: sign, digits, one point, exponent. Empty = no value.
        static const QRegularExpression number(QStringLiteral(R"([-+]?[0-9]*\.?[0-9]*([eE][-+]?[0-9]*)?)"));
        // Every part of the pattern is optional, so unfinished entries such as "-", "." or "1e"
        // pass it as well. The validator only limits what can be typed; whether the text is a
        // number is settled when setModelData hands it to the model.
        edit->setValidator(new QRegularExpressionValidator(number, edit));
        edit->setMaxLength(32);
        created = edit;
    } else {
        created = QStyledItemDelegate::createEditor(parent, option, index);
    }
    // createEditor is const, hence the mutable member. The QPointer turns null by itself once the
    // view deletes the editor, so openEditor never returns a dangling pointer.
    editor_ = created;
    return created;
}

void SetupGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // setText also clears the line edit's modified flag, so isModified in setModelData reports
        // only what the user changed after this point.
        edit->setText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void SetupGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Nothing typed: no edit. The entry limit has already cut a longer text from a meter
        // or a file in the editor, and storing that would lose the rest of it.
        if (!edit->isModified()) return;
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void SetupGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.column() != Col::colLock) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionButton button = buttonOption(option, index);
    const QWidget* widget = option.widget;
    // An option may come without a widget; the application's style then draws the button.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool SetupGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    // The base class handles clicks and Space on the protect check box, so the other columns must
    // still reach it.
    if (index.column() != Col::colLock) return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The lock button answers in locked rows too: it is no edit of the row.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The whole cell counts as the button, its one-pixel margin included. A release outside
        // the cell does not press it.
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            emit buttonPressed(index.column(), index.row());
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            emit buttonPressed(index.column(), index.row());
            return true;
        }
    }
    // False leaves the event, a mouse press for instance, to the view's normal handling, such as
    // making the cell current.
    return false;
}

// setItemDelegate does not take ownership; the delegate is deleted as a child of the view.
SetupGridView::SetupGridView(QWidget* parent) : QTableView(parent), delegate_(new SetupGridDelegate(this)) {
    setObjectName(QStringLiteral("setupGrid"));
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
}

void SetupGridView::setModel(QAbstractItemModel* model) {
    // The base call comes first because the header has no columns to hide or size until the model
    // is attached.
    QTableView::setModel(model);
    if (!model) return;
    setColumnHidden(Col::colPassword, true);
    // All twelve shown columns fit the editor's 1009-pixel grid, the lock buttons included.
    static const int widths[Col::columnTotal] = {70, 52, 56, 74, 70, 60, 96, 76, 96, 72, 180, 62, 0};
    // The loop stops before the hidden password column, so its width of 0 is never applied. The
    // twelve others add up to 964 pixels, which leaves 45 of the 1009 for the row header and
    // frame.
    for (int col = 0; col < Col::colPassword; ++col) setColumnWidth(col, widths[col]);
    // Room for the two-line headings.
    const int lineHeight = fontMetrics().height();
    // With a line height of 16, for example, the heading is at least 40 pixels high.
    horizontalHeader()->setMinimumHeight(2 * lineHeight + 8);
}

void SetupGridView::SelectCell(int col, int row) {
    if (QWidget* editor = delegate_->openEditor()) {
        // The view answers commitData by calling setModelData and closeEditor by discarding the
        // editor. The order matters: closing first would lose the typed text.
        emit delegate_->commitData(editor);
        emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (!model()) return;
    // The arguments swap here: this class passes column then row, while the model's index takes
    // row then column.
    const QModelIndex target = model()->index(row, col);
    setCurrentIndex(target);
    scrollTo(target);
}

QRect SetupGridView::buttonRect(int row) const {
    if (!model()) return {};
    // The rectangle is the full cell in viewport coordinates, the same area editorEvent tests, not
    // the inset face that is painted.
    return visualRect(model()->index(row, Col::colLock));
}

}  // namespace vrx
