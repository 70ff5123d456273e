#include "bound/DataSource.h"

namespace bound {

DataSource::DataSource(store::Table* table, QObject* parent) : QObject(parent) { setTable(table); }

// The listener captures this, so it has to be removed before the object is gone. table_ is a plain
// pointer: the table must still exist here, or have been taken off with setTable(nullptr).
DataSource::~DataSource() { setTable(nullptr); }

void DataSource::setTable(store::Table* table) {
    if (table_) table_->removeListener(listenerId_);
    table_ = table;
    listenerId_ = 0;
    if (table_)
        listenerId_ = table_->addListener([this](const store::TableChange& c) { relay(c); });
}

void DataSource::relay(const store::TableChange& change) {
    using store::TableEvent;
    const int row = change.row;
    switch (change.event) {
        case TableEvent::Opened:
            emit opened();
            break;
        case TableEvent::Closed:
            emit closed();
            break;
        case TableEvent::AboutToReset:
            emit aboutToReset();
            return;
        case TableEvent::Reset:
            emit reset();
            emit rowsChanged();
            break;
        case TableEvent::AboutToInsertRow:
            emit aboutToInsertRow(row);
            return;
        case TableEvent::RowInserted:
            emit rowInserted(row);
            emit rowsChanged();
            break;
        case TableEvent::AboutToRemoveRow:
            emit aboutToRemoveRow(row);
            return;
        case TableEvent::RowRemoved:
            emit rowRemoved(row);
            emit rowsChanged();
            break;
        case TableEvent::AboutToAppendRows:
            emit aboutToAppendRows(row, change.count);
            return;
        case TableEvent::RowsAppended:
            emit rowsAppended(row, change.count);
            emit rowsChanged();
            return;
        case TableEvent::RowChanged:
            emit rowChanged(row);
            emit rowsChanged();
            return;
        case TableEvent::Scrolled:
            emit scrolled();
            break;
        case TableEvent::RecordChanged:
            emit recordChanged();
            break;
        case TableEvent::FieldChanged:
            emit fieldChanged(row, QString::fromStdString(change.field));
            break;
        case TableEvent::StateChanged:
            emit stateChanged();
            break;
        case TableEvent::UpdateRecord:
            emit updateRecord();
            return;
        case TableEvent::Conflicted:
            return;  // the error the commit raises tells the user
    }
    emit currentRecordChanged();
}

}  // namespace bound
