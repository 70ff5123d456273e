#pragma once

#include <QPointer>
#include <QTableView>

#include "bound/TableModel.h"

namespace bound {

// A grid over a table's view whose current row is the table's current record.
// Tab and Shift+Tab move between rows; Down or Tab on the last row appends a
// row, Insert inserts one; Ctrl+Delete deletes after a confirmation; Esc drops
// an unchanged pending edit; an untouched new row is dropped when the grid
// loses the focus.
class DBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return model_->dataSource(); }
    void setColumns(std::vector<TableModel::Column> columns);
    void setColumnTitle(int column, const QString& title) { model_->setTitle(column, title); }
    QString columnTitle(int column) const;
    TableModel* tableModel() const { return model_; }
    // Whether the grid or its cell editor holds the input focus.
    bool holdsFocus() const;
    // Hands what is typed into an open cell editor to the record.
    void commitCellEditor();
    // Asks before a keyboard delete; answers OK (true) or Cancel.
    void setConfirmDelete(std::function<bool()> ask) { confirmDelete_ = std::move(ask); }

  signals:
    void titleClicked(const QString& field);
    // The focus left the grid (after an untouched new row was dropped).
    void exited();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

  private:
    store::Table* table() const { return model_->table(); }
    void followTable(int row);
    void nextRowOrAppend();

    TableModel* model_;
    QPointer<QWidget> editor_;
    bool following_ = false;
    std::function<bool()> confirmDelete_;
};

}  // namespace bound
