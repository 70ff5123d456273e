#include "bound/TableModel.h"

#include <algorithm>

#include "bound/BoundLog.h"
#include "bound/Guard.h"

namespace bound {

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

bool TableModel::active() const {
    const store::Table* t = table();
    return t && t->active();
}

// Needs a table, which data() makes sure of through active(). With the fields "name" and "id" on a
// table whose columns are "id" and "name", the map becomes 1, 0.
int TableModel::fieldColumn(int column) const {
    const store::Table* t = table();
    if (fieldColumns_.empty() || fieldColumnsOf_ != t) {
        fieldColumns_.clear();
        fieldColumnsOf_ = t;
        const std::vector<std::string>& names = t->columns();
        for (const std::string& field : fields_) {
            const auto it = std::find(names.begin(), names.end(), field);
            fieldColumns_.push_back(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
        }
    }
    return fieldColumns_[column];
}

void TableModel::setDataSource(DataSource* source) {
    beginResetModel();
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    fieldColumns_.clear();
    if (source_) connectSource();
    endResetModel();
    // Forgetting the old row makes currentChanged() announce the current one even if its number is
    // the same as before.
    lastCurrent_ = -1;
    currentChanged();
}

void TableModel::connectSource() {
    DataSource* s = source_;
    connect(s, &DataSource::aboutToReset, this, [this] {
        changingRows_ = true;
        beginResetModel();
    });
    connect(s, &DataSource::reset, this, [this] {
        fieldColumns_.clear();
        endResetModel();
        changingRows_ = false;
        lastCurrent_ = -1;
        currentChanged();
    });
    connect(s, &DataSource::aboutToInsertRow, this, [this](int row) {
        changingRows_ = true;
        beginInsertRows({}, row, row);
    });
    connect(s, &DataSource::rowInserted, this, [this](int row) {
        endInsertRows();
        changingRows_ = false;
        if (lastCurrent_ >= row) ++lastCurrent_;
    });
    // Rows appended come after every row shown, the current one too: the
    // grid keeps its place.
    connect(s, &DataSource::aboutToAppendRows, this, [this](int row, int count) {
        changingRows_ = true;
        beginInsertRows({}, row, row + count - 1);
    });
    connect(s, &DataSource::rowsAppended, this, [this] {
        endInsertRows();
        changingRows_ = false;
    });
    connect(s, &DataSource::aboutToRemoveRow, this, [this](int row) {
        changingRows_ = true;
        beginRemoveRows({}, row, row);
    });
    connect(s, &DataSource::rowRemoved, this, [this](int row) {
        endRemoveRows();
        changingRows_ = false;
        if (lastCurrent_ == row)
            lastCurrent_ = -1;
        else if (lastCurrent_ > row)
            --lastCurrent_;
    });
    connect(s, &DataSource::rowChanged, this, &TableModel::rowValuesChanged);
    connect(s, &DataSource::fieldChanged, this, &TableModel::fieldValueChanged);
    connect(s, &DataSource::scrolled, this, &TableModel::currentChanged);
    connect(s, &DataSource::recordChanged, this, &TableModel::currentChanged);
    connect(s, &DataSource::stateChanged, this, &TableModel::currentChanged);
}

void TableModel::setColumns(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    // fields_ runs parallel to columns_, and data() uses one index for both, so they are replaced
    // together.
    fields_.clear();
    for (const Column& c : columns_) fields_.push_back(c.field.toStdString());
    fieldColumns_.clear();
    endResetModel();
    lastCurrent_ = -1;
    currentChanged();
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

void TableModel::rowValuesChanged(int row) {
    // Without columns the last index would be at column -1, and a row outside the view has no
    // valid index.
    if (row < 0 || row >= rowCount() || columns_.empty()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TableModel::fieldValueChanged(int row, const QString& field) {
    // Goes on after a match, since several columns may show the same field.
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c].field != field || row < 0 || row >= rowCount()) continue;
        const QModelIndex at = index(row, static_cast<int>(c));
        emit dataChanged(at, at);
    }
}

// The record indicator moves with the current record and shows its state.
void TableModel::currentChanged() {
    const int now = currentRow();
    const int rows = rowCount();
    // The signal goes out even if the row is the same, because the mark also depends on the
    // table's state. The remembered row may lie past the end once rows are gone, hence the check
    // against the count.
    for (const int r : {lastCurrent_, now})
        if (r >= 0 && r < rows) emit headerDataChanged(Qt::Vertical, r, r);
    if (now != lastCurrent_) {
        lastCurrent_ = now;
        emit currentRowChanged(now);
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !active()) return 0;
    const store::Table* t = table();
    // The pending new record is added to the count: 5 records in the Insert state give 6 rows.
    return t->recordCount() + (t->state() == store::TableState::Insert ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !active() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // Views call this while painting, and an exception must not pass through Qt's event handling.
    try {
        const int column = fieldColumn(index.column());
        // A field the table lacks is asked for by name, for the error that names it.
        const store::Value v = column < 0
                                   ? table()->shownValue(index.row(), fields_[index.column()])
                                   : table()->shownValue(index.row(), column);
        return QString::fromStdString(v.asText());
    } catch (const std::exception& e) {
        // The cell is painted again and again; one line per new error.
        const QString message = QString::fromUtf8(e.what());
        if (message != lastError_) {
            lastError_ = message;
            qCWarning(boundLog).noquote()
                << "grid cell left blank:" << QString::fromStdString(table()->objectName()) << "row"
                << index.row() << "field" << columns_[index.column()].field << "-" << message;
        }
        return {};
    }
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !active() || role != Qt::EditRole) return false;
    store::Table* t = table();
    // setField() writes into the current record, so text meant for a cell of another row is
    // refused.
    if (index.row() != t->currentIndex()) return false;
    // Stays false if guarded() catches an error, so the view learns that the value was not taken.
    bool written = false;
    guarded([&] {
        const std::string field = columns_[index.column()].field.toStdString();
        const std::string text = value.toString().toStdString();
        // Closing an editor with the text unchanged counts as success, but does not put a record
        // that is only being browsed into edit state.
        if (t->state() == store::TableState::Browse && t->field(field).asText() == text) {
            written = true;
            return;
        }
        t->edit();
        t->setField(field, store::Value(text));
        written = true;
    });
    return written;
}

// Cells of every row are offered for editing; it is setData() that turns down rows other than the
// current one.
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
