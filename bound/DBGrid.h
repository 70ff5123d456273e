#pragma once

#include <QTableView>

#include "bound/TableModel.h"

namespace bound {

// A grid over a table's view whose current row is the table's current record.
// Typing into a cell puts the record in edit state at once; a commit of the
// table takes what the open cell editor holds. Tab and Shift+Tab move between
// rows; Down or Tab on the last row appends a row, Insert inserts one;
// Ctrl+Delete deletes after a confirmation, also from the cell editor; Esc
// drops an unchanged pending edit; an untouched new row is dropped when the
// focus leaves the grid for another control of its window.
class DBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return model_->dataSource(); }
    void setColumns(std::vector<TableModel::Column> columns);
    void setColumnTitle(int column, const QString& title) { model_->setTitle(column, title); }
    QString columnTitle(int column) const;
    TableModel* tableModel() const { return model_; }
    // Whether the grid or its cell editor holds the input focus.
    bool holdsFocus() const;
    // The cell editor while one is open, else null.
    QWidget* cellEditor() const;
    // Hands what is typed into an open cell editor to the record.
    void commitCellEditor();
    // Asks "删除记录吗?" and deletes the current row on OK.
    void deleteCurrentRow();
    // Gives the grid the input focus on the first cell of the current row,
    // so that what the user types next goes into it.
    void focusCurrentCell();

  signals:
    void titleClicked(const QString& field);
    // The focus went from the grid to another control of its window (after
    // an untouched new row was dropped).
    void exited();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    store::Table* table() const { return model_->table(); }
    bool holds(const QWidget* widget) const;
    void showCurrentRow(int row);
    void focusMoved(QWidget* from, QWidget* to);
    void cellTyped();
    void handleKey(QKeyEvent* event);
    void nextRowOrAppend();

    TableModel* model_;
};

}  // namespace bound
