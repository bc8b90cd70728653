// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The view of the setup grid: a table over SetupGridModel with entry limits on the text
// cells, number entry in the loss, offset and scale cells, a push button drawn in each cell
// of the "Lock?" column, two-line headings and the password column hidden.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vrx {

class SetupGridModel;

class SetupGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The editor open in the grid, if any.
    QWidget* openEditor() const { return editor_; }

signals:
    // A lock button was pressed (mouse release on it, or Space while its cell is current).
    void buttonPressed(int col, int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    mutable QPointer<QWidget> editor_;
};

class SetupGridView : public QTableView {
    Q_OBJECT
public:
    explicit SetupGridView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    SetupGridDelegate* gridDelegate() const { return delegate_; }

    // Stores an edit in progress, then makes (col, row) the current cell.
    void SelectCell(int col, int row);

    // The on-screen rectangle of a row's lock button (for tests and for hit testing).
    QRect buttonRect(int row) const;

private:
    SetupGridDelegate* delegate_;
};

}  // namespace vrx
