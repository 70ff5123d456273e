#include "bound/DataSource.h"

namespace bound {

DataSource::DataSource(store::Table* table, QObject* parent) : QObject(parent) { setTable(table); }

DataSource::~DataSource() { setTable(nullptr); }

void DataSource::setTable(store::Table* table) {
    if (table_) table_->removeListener(listenerId_);
    table_ = table;
    listenerId_ = 0;
    if (table_)
        listenerId_ = table_->addListener(
            [this](store::TableEvent e, const std::string& field) { relay(e, field); });
}

void DataSource::relay(store::TableEvent event, const std::string& field) {
    using store::TableEvent;
    switch (event) {
        case TableEvent::Opened:
            emit opened();
            break;
        case TableEvent::Closed:
            emit closed();
            break;
        case TableEvent::RowsChanged:
            emit rowsChanged();
            break;
        case TableEvent::Scrolled:
            emit scrolled();
            break;
        case TableEvent::RecordChanged:
            emit recordChanged();
            break;
        case TableEvent::FieldChanged:
            emit fieldChanged(QString::fromStdString(field));
            break;
        case TableEvent::StateChanged:
            emit stateChanged();
            break;
        case TableEvent::UpdateRecord:
            emit updateRecord();
            return;
    }
    emit currentRecordChanged();
}

}  // namespace bound
