#include "bound/DBGrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyledItemDelegate>

namespace bound {

namespace {

// Remembers the cell editor it opens, so that a commit of the table can take
// what is typed into it.
class Delegate : public QStyledItemDelegate {
  public:
    Delegate(QObject* parent, QPointer<QWidget>& editor)
        : QStyledItemDelegate(parent), editor_(editor) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* e = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = e;
        return e;
    }

  private:
    QPointer<QWidget>& editor_;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new TableModel(this)) {
    setModel(model_);
    setItemDelegate(new Delegate(this, editor_));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setFixedWidth(14);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto& cols = model_->columns();
        if (section >= 0 && section < static_cast<int>(cols.size()))
            emit titleClicked(cols[section].field);
    });
    connect(model_, &TableModel::currentRowChanged, this, &DBGrid::followTable);
    confirmDelete_ = [this] {
        return QMessageBox::question(
                   this, QApplication::applicationName(), QStringLiteral("删除记录吗?"),
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
    };
}

void DBGrid::setDataSource(DataSource* source) {
    if (auto* old = model_->dataSource()) disconnect(old, &DataSource::updateRecord, this, nullptr);
    model_->setDataSource(source);
    if (source) connect(source, &DataSource::updateRecord, this, &DBGrid::commitCellEditor);
}

void DBGrid::setColumns(std::vector<TableModel::Column> columns) {
    model_->setColumns(std::move(columns));
    followTable(model_->currentRow());
}

QString DBGrid::columnTitle(int column) const {
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

bool DBGrid::holdsFocus() const {
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void DBGrid::commitCellEditor() {
    if (editor_ && state() == QAbstractItemView::EditingState) commitData(editor_);
}

void DBGrid::followTable(int row) {
    following_ = true;
    if (row < 0) {
        setCurrentIndex({});
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex idx = model_->index(row, column);
        setCurrentIndex(idx);
        scrollTo(idx);
    }
    following_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    store::Table* t = table();
    if (following_ || !current.isValid() || !t || !t->active()) return;
    const int row = current.row();
    if (row == t->currentIndex()) return;
    int target = row;
    if (t->state() == store::TableState::Insert) {
        // Leaving a new row posts it when typed into, else drops it; the rows
        // after it shift by one in the second case.
        if (row > t->currentIndex() && !t->modified()) target = row - 1;
    }
    t->moveTo(target);
    followTable(model_->currentRow());
}

void DBGrid::nextRowOrAppend() {
    store::Table* t = table();
    if (!t || !t->active()) return;
    if (t->state() == store::TableState::Insert && !t->modified()) return;
    const bool onLast =
        t->state() == store::TableState::Insert || t->currentIndex() >= t->recordCount() - 1;
    if (onLast)
        t->append();
    else
        t->next();
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    store::Table* t = table();
    if (!t || !t->active()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Tab:
            if (mods == Qt::NoModifier) {
                nextRowOrAppend();
                return;
            }
            break;
        case Qt::Key_Backtab:
            t->prior();
            return;
        case Qt::Key_Down:
            if (mods == Qt::NoModifier) {
                nextRowOrAppend();
                return;
            }
            break;
        case Qt::Key_Up:
            if (mods == Qt::NoModifier) {
                if (t->state() == store::TableState::Insert && !t->modified() &&
                    t->currentIndex() > 0) {
                    t->cancel();
                    return;
                }
                t->prior();
                return;
            }
            break;
        case Qt::Key_Insert:
            if (mods == Qt::NoModifier) {
                t->insert();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (mods == Qt::ControlModifier) {
                if (model_->rowCount() > 0 && confirmDelete_()) t->remove();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (t->state() != store::TableState::Browse && !t->modified()) {
                t->cancel();
                return;
            }
            break;
        default:
            break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab in the cell editor moves rows like Tab in the grid.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (hint == QAbstractItemDelegate::EditNextItem)
            nextRowOrAppend();
        else if (table())
            table()->prior();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void DBGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                         const QList<int>& roles) {
    // The record changing state must not put its stored value back into the
    // cell editor over what the user is typing.
    const int row = currentIndex().row();
    if (editor_ && state() == QAbstractItemView::EditingState && topLeft.row() <= row &&
        row <= bottomRight.row()) {
        viewport()->update();
        return;
    }
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    if (holdsFocus()) return;
    store::Table* t = table();
    if (t && t->active() && t->state() == store::TableState::Insert && !t->modified()) t->cancel();
    emit exited();
}

}  // namespace bound
