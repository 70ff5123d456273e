#include "bound/DBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

#include "bound/Guard.h"
#include "platform/Messages.h"

namespace bound {

namespace {

const QString kCellEditorName = QStringLiteral("cellEditor");

bool isCtrlDelete(const QKeyEvent* key) {
    return key->key() == Qt::Key_Delete &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// The cell editor acts on the record as the grid does: typing starts an
// edit of the record, Ctrl+Delete deletes the row instead of a word, and a
// change of the record that leaves the value as the editor shows it does not
// put the text back (which would move the caret and drop the undo steps).
class CellDelegate : public QStyledItemDelegate {
  public:
    explicit CellDelegate(DBGrid* grid, std::function<void()> typed)
        : QStyledItemDelegate(grid), grid_(grid), typed_(std::move(typed)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->setObjectName(kCellEditorName);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            connect(line, &QLineEdit::textEdited, grid_, [this] { guarded(typed_); });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->text() == index.data(Qt::EditRole).toString()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && isCtrlDelete(static_cast<QKeyEvent*>(event))) {
            // Asked from the event loop rather than from inside the editor's
            // own key handling: the question takes the focus, which closes
            // the editor.
            QTimer::singleShot(0, grid_,
                               [grid = grid_] { guarded([grid] { grid->deleteCurrentRow(); }); });
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    DBGrid* grid_;
    std::function<void()> typed_;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new TableModel(this)) {
    setModel(model_);
    setItemDelegate(new CellDelegate(this, [this] { cellTyped(); }));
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
    connect(model_, &TableModel::currentRowChanged, this, &DBGrid::showCurrentRow);
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
}

// The application tells of focus changes while this grid's widgets are torn
// down; by then this object must no longer listen.
DBGrid::~DBGrid() { disconnect(qApp, nullptr, this, nullptr); }

void DBGrid::setDataSource(DataSource* source) {
    if (auto* old = model_->dataSource()) disconnect(old, &DataSource::updateRecord, this, nullptr);
    model_->setDataSource(source);
    if (source) connect(source, &DataSource::updateRecord, this, &DBGrid::commitCellEditor);
}

void DBGrid::setColumns(std::vector<TableModel::Column> columns) {
    model_->setColumns(std::move(columns));
}

QString DBGrid::columnTitle(int column) const {
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

bool DBGrid::holds(const QWidget* widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

bool DBGrid::holdsFocus() const { return holds(QApplication::focusWidget()); }

QWidget* DBGrid::cellEditor() const {
    if (state() != QAbstractItemView::EditingState) return nullptr;
    return viewport()->findChild<QWidget*>(kCellEditorName, Qt::FindDirectChildrenOnly);
}

void DBGrid::commitCellEditor() {
    if (QWidget* editor = cellEditor()) commitData(editor);
}

// The grid's current cell follows the table's current record; moving it
// here is not a move of the user's, so currentChanged leaves the table alone.
void DBGrid::showCurrentRow(int row) {
    if (row < 0) {
        setCurrentIndex({});
        return;
    }
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex at = model_->index(row, column);
    setCurrentIndex(at);
    scrollTo(at);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    guarded([this, current] {
        store::Table* t = table();
        if (!current.isValid() || !t || !t->active() || model_->changingRows() ||
            current.row() == t->currentIndex())
            return;
        // Settling the record being left may drop a new row above the one
        // clicked; the persistent index moves with the rows.
        const QPersistentModelIndex target(current);
        t->settle();
        if (target.isValid() && target.row() != t->currentIndex()) t->moveTo(target.row());
        showCurrentRow(model_->currentRow());
    });
}

void DBGrid::cellTyped() {
    store::Table* t = table();
    if (t && t->active() && t->state() == store::TableState::Browse) t->edit();
}

void DBGrid::deleteCurrentRow() {
    store::Table* t = table();
    if (!t || !t->active() || model_->rowCount() == 0) return;
    if (platform::confirm(QStringLiteral("删除记录吗?"))) t->remove();
}

void DBGrid::focusCurrentCell() {
    setFocus();
    setCurrentIndex(model_->index(model_->currentRow(), 0));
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
    guarded([this, event] { handleKey(event); });
}

void DBGrid::handleKey(QKeyEvent* event) {
    store::Table* t = table();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Down:
            if (mods == Qt::NoModifier) {
                nextRowOrAppend();
                return;
            }
            break;
        case Qt::Key_Backtab:
            t->prior();
            return;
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
            if (isCtrlDelete(event)) {
                deleteCurrentRow();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (t->state() != store::TableState::Browse && (!t->modified() || t->conflicted())) {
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
        guarded([this, hint] {
            if (hint == QAbstractItemDelegate::EditNextItem)
                nextRowOrAppend();
            else if (table())
                table()->prior();
        });
        return;
    }
    QTableView::closeEditor(editor, hint);
}

// Leaving the grid for another control of the same window is the grid's
// exit; a switch to another window or a dialog is not, and the focus comes
// back to the grid with it.
void DBGrid::focusMoved(QWidget* from, QWidget* to) {
    if (!holds(from) || holds(to) || !to || to->window() != window()) return;
    guarded([this] {
        store::Table* t = table();
        if (t && t->active() && t->state() == store::TableState::Insert && !t->modified())
            t->cancel();
    });
    emit exited();
}

}  // namespace bound
