#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <string>
#include <vector>

#include "bound/DataSource.h"

namespace bound {

// The rows of a table's view for a grid, read lazily: the row count comes
// from the cursor's list of rows and values are fetched only for the rows
// the grid paints. A pending new record is a row of its own. The table's
// row changes map one to one onto the model's row signals, so that a view
// keeps its cell editor and position through changes of other rows.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Column {
        QString field;
        QString title;
    };

    explicit TableModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    store::Table* table() const { return source_ ? source_->table() : nullptr; }
    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }
    void setTitle(int column, const QString& title);

    // The view row of the current record, -1 if none.
    int currentRow() const;
    // Whether the table is changing its rows: a view that moves its current
    // index meanwhile follows the change and is no move of the user's.
    bool changingRows() const { return changingRows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // The current record moved to another row (or the rows moved under it).
    void currentRowChanged(int row);

  private:
    void connectSource();
    void rowValuesChanged(int row);
    void fieldValueChanged(int row, const QString& field);
    void currentChanged();
    bool active() const;
    // The column's field as a position among the table's columns, -1 for a
    // field the table lacks.
    int fieldColumn(int column) const;

    QPointer<DataSource> source_;
    std::vector<Column> columns_;
    // Each column's field name as the table spells it, and its position among
    // the table's columns, found once: the grid asks for every cell it paints.
    // The positions are found again when the table reopens, which reads its
    // columns anew, and for another table behind the data source.
    std::vector<std::string> fields_;
    mutable std::vector<int> fieldColumns_;
    mutable const store::Table* fieldColumnsOf_ = nullptr;
    // The row the current record was last shown in, moved along with inserts
    // and removals the way the view moves its own current index.
    int lastCurrent_ = -1;
    bool changingRows_ = false;
    // The error last logged for a cell that could not be read.
    mutable QString lastError_;
};

}  // namespace bound
