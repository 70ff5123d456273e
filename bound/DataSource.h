#pragma once

#include <QObject>
#include <QString>

#include "store/Table.h"

namespace bound {

// Connects controls to one table's current record: it relays what the table
// tells as Qt signals, and it is what a control is bound through.
class DataSource : public QObject {
    Q_OBJECT
  public:
    explicit DataSource(store::Table* table = nullptr, QObject* parent = nullptr);
    ~DataSource() override;

    store::Table* table() const { return table_; }
    void setTable(store::Table* table);

  signals:
    void opened();
    void closed();
    void aboutToReset();
    void reset();
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    // Rows read later follow the last one, count of them from row on.
    void aboutToAppendRows(int row, int count);
    void rowsAppended(int row, int count);
    void rowChanged(int row);
    void scrolled();
    void recordChanged();
    void fieldChanged(int row, const QString& field);
    void stateChanged();
    void updateRecord();
    // After any change of the rows in view: reset, rows inserted, appended, removed or changed.
    void rowsChanged();
    // Any of the above that can change what a control shows for the current record.
    void currentRecordChanged();

  private:
    void relay(const store::TableChange& change);

    store::Table* table_ = nullptr;
    int listenerId_ = 0;
};

}  // namespace bound
