#include "bound/TableModel.h"

namespace bound {

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

bool TableModel::active() const {
    const store::Table* t = table();
    return t && t->active();
}

void TableModel::setDataSource(DataSource* source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::opened, this, &TableModel::reset);
        connect(source_, &DataSource::closed, this, &TableModel::reset);
        connect(source_, &DataSource::rowsChanged, this, &TableModel::reset);
        connect(source_, &DataSource::scrolled, this, &TableModel::currentChanged);
        connect(source_, &DataSource::recordChanged, this, &TableModel::currentChanged);
        connect(source_, &DataSource::fieldChanged, this, &TableModel::currentChanged);
        connect(source_, &DataSource::stateChanged, this, &TableModel::currentChanged);
    }
    reset();
}

void TableModel::setColumns(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

void TableModel::setTitle(int column, const QString& title) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    columns_[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int TableModel::currentRow() const {
    if (!active()) return -1;
    return table()->currentIndex();
}

void TableModel::reset() {
    beginResetModel();
    endResetModel();
    lastCurrent_ = currentRow();
    emit currentRowChanged(lastCurrent_);
}

void TableModel::currentChanged() {
    const int now = currentRow();
    const int rows = rowCount();
    for (int r : {lastCurrent_, now}) {
        if (r < 0 || r >= rows) continue;
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, r, r);
    }
    if (now != lastCurrent_) {
        lastCurrent_ = now;
        emit currentRowChanged(now);
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !active()) return 0;
    const store::Table* t = table();
    return t->recordCount() + (t->state() == store::TableState::Insert ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !active() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    try {
        const auto v = table()->valueAt(index.row(), columns_[index.column()].field.toStdString());
        return QString::fromStdString(v.asText());
    } catch (const std::exception&) {
        return {};
    }
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !active() || role != Qt::EditRole) return false;
    store::Table* t = table();
    const std::string field = columns_[index.column()].field.toStdString();
    const std::string text = value.toString().toStdString();
    if (index.row() != t->currentIndex()) return false;
    if (t->field(field).asText() == text && t->state() == store::TableState::Browse) return true;
    t->edit();
    t->setField(field, store::Value(text));
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
        return columns_[section].title;
    }
    // The record indicator: current record, record in edit, new record.
    if (section != currentRow()) return QString();
    switch (table()->state()) {
        case store::TableState::Edit:
            return QStringLiteral("I");
        case store::TableState::Insert:
            return QStringLiteral("*");
        default:
            return QStringLiteral("▶");
    }
}

}  // namespace bound
