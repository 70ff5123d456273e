#include "store/Table.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "store/Connection.h"
#include "store/RecordBuffer.h"
#include "store/SortOrder.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/ValueCache.h"

namespace store {

namespace {

// Runs work, an error of the engine it throws retold with the name of the
// table object in front, as the table's own errors are.
template <typename Work>
decltype(auto) naming(const std::string& objectName, Work&& work) {
    // Work must not throw an error that already carries the name, or it would appear twice. A
    // ConflictError passing here would come out as a plain StoreError, so conflicts are thrown
    // after the work has returned.
    try {
        return work();
    } catch (const StoreError& e) {
        throw e.retold(objectName + ": " + e.what());
    }
}

}  // namespace

Table::Table(Connection& connection, std::string objectName, std::string tableName)
    : connection_(connection),
      objectName_(std::move(objectName)),
      tableName_(std::move(tableName)),
      quotedTable_(quoteIdentifier(tableName_)) {
    // The connection calls this when it closes, so that the buffer and cache built on it are
    // dropped. The listener holds a bare this, which is why the destructor must remove it.
    closeListenerId_ = connection_.addCloseListener([this] { close(); });
}

Table::~Table() { connection_.removeCloseListener(closeListenerId_); }

void Table::fail(const std::string& message) const {
    throw StoreError(objectName_ + ": " + message);
}

void Table::requireActive() const {
    if (state_ == TableState::Inactive) fail("数据集没有打开");
}

int Table::columnIndex(const std::string& name) const {
    const auto it = std::find(columns_.begin(), columns_.end(), name);
    if (it == columns_.end()) fail("找不到字段 " + name);
    return static_cast<int>(it - columns_.begin());
}

void Table::notify(TableEvent event, int row, const std::string& field, int count) {
    const TableChange change{event, row, field, count};
    const auto listeners = listeners_;
    for (const auto& [id, fn] : listeners) fn(change);
}

int Table::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Table::removeListener(int id) noexcept {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void Table::invalidateCache() {
    if (values_) values_->clear();
}

// ---- open / close -------------------------------------------------------

void Table::open() {
    if (active()) return;
    // The columns come first because the checked fields and the sort are resolved against them.
    // Whatever throws up to selectRows() does so before listeners are told of a reset, and the
    // table stays inactive.
    columns_ = naming(objectName_, [&] { return connection_.columns(tableName_); });
    if (columns_.empty()) fail("找不到表 " + tableName_);
    std::vector<int> checked = checkedColumns();
    // A sort set while the table was closed wins, but for this opening only; later openings go
    // back to the remembered one.
    sort_ = sortForOpening_.value_or(rememberedSort_);
    sortForOpening_.reset();
    std::vector<std::int64_t> rows = selectRows();
    notify(TableEvent::AboutToReset);
    rowids_ = std::move(rows);
    record_ = std::make_unique<RecordBuffer>(connection_, quotedTable_, columns_);
    record_->setCheckedColumns(std::move(checked));
    values_ = std::make_unique<ValueCache>(connection_, quotedTable_, columns_);
    state_ = TableState::Browse;
    cur_ = rowids_.empty() ? -1 : 0;
    eof_ = rowids_.empty();
    bof_ = true;
    try {
        loadCurrent();
    } catch (...) {
        // Listeners have already had AboutToReset, so the table is emptied and Reset sent before
        // the error goes on.
        state_ = TableState::Inactive;
        rowids_.clear();
        cur_ = -1;
        eof_ = true;
        record_.reset();
        values_.reset();
        notify(TableEvent::Reset);
        throw;
    }
    notify(TableEvent::Reset);
    notify(TableEvent::Opened);
}

// Typed values that were not posted are dropped. Exceptions from listeners are swallowed because
// one leaving a noexcept function would end the program, and the closing has to finish.
void Table::close() noexcept {
    if (!active()) return;
    conflicted_ = false;
    try {
        notify(TableEvent::AboutToReset);
    } catch (...) {
    }
    state_ = TableState::Inactive;
    record_.reset();
    values_.reset();
    rowids_.clear();
    cur_ = -1;
    eof_ = bof_ = true;
    try {
        notify(TableEvent::Reset);
        notify(TableEvent::Closed);
    } catch (...) {
    }
}

ViewQuery Table::viewQuery(const Filter& filter) const {
    return naming(objectName_, [&] {
        return ViewQuery{quotedTable_, columns_, filter, SortOrder::parse(sort_, columns_)};
    });
}

std::vector<std::int64_t> Table::selectRows() {
    const Filter inForce = filtered_ ? filter_ : Filter();
    const ViewQuery view = viewQuery(inForce);
    return naming(objectName_, [&] { return rowSource_->select(connection_, view); });
}

std::string Table::engineQuery(const Filter& filter, std::vector<Value>& params) const {
    const ViewQuery view = viewQuery(filter);
    return naming(objectName_, [&] { return engineRowsQuery(view, params); });
}

void Table::replaceRows(std::vector<std::int64_t> rows) {
    notify(TableEvent::AboutToReset);
    rowids_ = std::move(rows);
    invalidateCache();
    notify(TableEvent::Reset);
}

void Table::loadCurrent(bool keepTyped) {
    // With no current row, as in an empty view, the buffer is asked for rowid -1.
    const std::int64_t rowid = cur_ >= 0 && cur_ < recordCount() ? rowids_[cur_] : -1;
    naming(objectName_, [&] {
        if (keepTyped)
            record_->readKeepingTyped(rowid);
        else
            record_->read(rowid);
    });
}

bool Table::modified() const { return record_ && record_->modified(); }

// ---- moves ---------------------------------------------------------------

void Table::settle() {
    // UpdateRecord comes before the test so that listeners can still hand in pending input through
    // setField(). An untouched edit or new row is cancelled and not written. If post() throws, the
    // caller's move does not happen, since callers settle before they change cur_.
    if (state_ == TableState::Edit || state_ == TableState::Insert) {
        notify(TableEvent::UpdateRecord);
        if (modified())
            post();
        else
            cancel();
    }
}

void Table::setCurrent(int index) {
    cur_ = index;
    loadCurrent();
    notify(TableEvent::Scrolled);
}

void Table::first() {
    requireActive();
    settle();
    eof_ = rowids_.empty();
    bof_ = true;
    setCurrent(rowids_.empty() ? -1 : 0);
}

// eof_ is set by stepping past the last row, not by reaching it. With 3 rows, two calls lead from
// index 0 to 2, and the third leaves cur_ at 2 and sets eof_ without a Scrolled event, so a loop
// until eof_ visits the last row too.
void Table::next() {
    requireActive();
    settle();
    if (eof_) return;
    if (cur_ + 1 < recordCount()) {
        bof_ = false;
        setCurrent(cur_ + 1);
    } else {
        eof_ = true;
    }
}

void Table::prior() {
    requireActive();
    settle();
    if (rowids_.empty()) return;
    if (cur_ > 0) {
        eof_ = false;
        setCurrent(cur_ - 1);
    } else {
        bof_ = true;
    }
}

void Table::last() {
    requireActive();
    settle();
    if (rowids_.empty()) return;
    eof_ = false;
    bof_ = false;
    setCurrent(recordCount() - 1);
}

void Table::moveBy(int n) {
    requireActive();
    settle();
    if (rowids_.empty() || n == 0) return;
    if (n > 0) {
        if (eof_) return;
        // The sum is made in long long so that a huge n cannot overflow. With 10 rows and cur_ 7,
        // moving by 5 gives 12, cut to 9 with eof_ set; moving by 2 also lands on 9 but leaves
        // eof_ clear.
        long long target = static_cast<long long>(cur_) + n;
        if (target >= recordCount()) {
            target = recordCount() - 1;
            eof_ = true;
        }
        bof_ = false;
        setCurrent(static_cast<int>(target));
    } else {
        long long target = static_cast<long long>(cur_) + n;
        // Unlike the way forward, landing exactly on the first row already sets bof_.
        if (target <= 0) {
            target = 0;
            bof_ = true;
        }
        eof_ = false;
        setCurrent(static_cast<int>(target));
    }
}

void Table::moveTo(int index) {
    requireActive();
    settle();
    if (rowids_.empty()) return;
    // The empty view has returned above, because clamp needs an upper bound not below 0.
    index = std::clamp(index, 0, recordCount() - 1);
    eof_ = false;
    bof_ = index == 0;
    setCurrent(index);
}

bool Table::locate(const std::string& field, const Value& value) {
    requireActive();
    settle();
    // The query covers the whole table, whatever the filter. The loop below then takes the first
    // hit in view order, and hits outside the view are passed over. A null value finds nothing,
    // since "= NULL" is never true.
    std::unordered_set<std::int64_t> hits;
    naming(objectName_, [&] {
        Statement st(connection_, "SELECT rowid FROM " + quotedTable_ + " WHERE " +
                                      Filter::quotedColumn(columns_, field) + " = ?");
        st.bind(1, value);
        while (st.step()) hits.insert(st.columnInt(0));
    });
    for (int i = 0; i < recordCount(); ++i) {
        if (hits.count(rowids_[i])) {
            eof_ = false;
            bof_ = i == 0;
            setCurrent(i);
            return true;
        }
    }
    return false;
}

int Table::recNo() const {
    if (state_ == TableState::Inactive || state_ == TableState::Insert || cur_ < 0) return -1;
    return cur_ + 1;
}

std::int64_t Table::currentRowid() const {
    if (state_ == TableState::Insert || cur_ < 0) return -1;
    return rowids_[cur_];
}

// ---- editing ---------------------------------------------------------------

void Table::beginInsert(int position) {
    notify(TableEvent::AboutToInsertRow, position);
    insertPos_ = position;
    record_->startNew();
    state_ = TableState::Insert;
    eof_ = false;
    notify(TableEvent::RowInserted, position);
    notify(TableEvent::StateChanged);
}

void Table::insert() {
    requireActive();
    settle();
    beginInsert(cur_ < 0 ? 0 : cur_);
}

void Table::append() {
    requireActive();
    settle();
    beginInsert(recordCount());
}

void Table::edit() {
    requireActive();
    if (state_ != TableState::Browse) return;
    // There is no record to edit in an empty view, so editing starts a new one.
    if (rowids_.empty()) {
        beginInsert(0);
        return;
    }
    record_->startEdit();
    state_ = TableState::Edit;
    notify(TableEvent::StateChanged);
}

void Table::setField(const std::string& name, const Value& value) {
    requireActive();
    if (state_ == TableState::Browse) fail("数据集不在编辑或插入状态");
    record_->set(columnIndex(name), value);
    notify(TableEvent::FieldChanged, currentIndex(), name);
}

Value Table::field(const std::string& name) const {
    requireActive();
    const int i = columnIndex(name);
    return state_ == TableState::Browse ? record_->stored(i) : record_->typed(i);
}

void Table::commitEdit() {
    const std::int64_t rowid = rowids_[cur_];
    const RecordBuffer::Update update = naming(objectName_, [&] { return record_->update(rowid); });
    // The throw leaves the state at Edit and the typed values in the buffer; the cache is cleared
    // only after a successful write.
    if (update == RecordBuffer::Update::Refused) failConflicted();
    invalidateCache();
}

void Table::commitInsert() {
    // The database comes first, so a failed insert leaves the view untouched. The row then stays
    // where it was begun, whatever the sort or filter, until the rows are selected again.
    // Appending to 5 rows gives insertPos_ 5, and cur_ becomes 5 in a list of 6.
    const std::int64_t rowid = naming(objectName_, [&] { return record_->insertTyped(); });
    rowids_.insert(rowids_.begin() + insertPos_, rowid);
    cur_ = insertPos_;
    invalidateCache();
}

void Table::failConflicted() {
    // The flag outlives the exception: cancel() and remove() use it to know that the stored record
    // must be shown afresh.
    conflicted_ = true;
    notify(TableEvent::Conflicted);
    const bool deleted = !storedRowExists(rowids_[cur_]);
    throw ConflictError(
        (deleted ? "另一个窗口已经删除了这个" : "另一个窗口已经修改了这个") + recordName_ +
        ", 这里的修改没有保存。您输入的内容仍显示在窗口中, 可以复制; 按 Esc 取消修改" +
        (deleted ? "。" : ", 窗口就显示保存的内容。"));
}

void Table::post() {
    requireActive();
    if (state_ == TableState::Browse) fail("数据集不在编辑或插入状态");
    notify(TableEvent::UpdateRecord);
    if (state_ == TableState::Edit)
        commitEdit();
    else
        commitInsert();
    conflicted_ = false;
    // The state changes only after the commit, so a failed post leaves the user in the edit.
    // Reload and events follow, and afterPost_ runs last, when the table is browsing again.
    state_ = TableState::Browse;
    loadCurrent();
    notify(TableEvent::RowChanged, cur_);
    notify(TableEvent::RecordChanged);
    notify(TableEvent::StateChanged);
    if (afterPost_) afterPost_();
}

void Table::cancel() {
    requireActive();
    if (state_ == TableState::Browse) return;
    // The flag is cleared first but remembered, because the record is read again only at the end,
    // once the events of the cancelled edit are out. Values from before the conflict would
    // otherwise stay on show.
    const bool wasConflicted = std::exchange(conflicted_, false);
    const bool inserting = state_ == TableState::Insert;
    // Sent while the state is still Insert, when the row to be removed still counts as shown.
    if (inserting) notify(TableEvent::AboutToRemoveRow, insertPos_);
    state_ = TableState::Browse;
    record_->revert();
    eof_ = rowids_.empty();
    notify(inserting ? TableEvent::RowRemoved : TableEvent::RowChanged,
           inserting ? insertPos_ : cur_);
    notify(TableEvent::RecordChanged);
    notify(TableEvent::StateChanged);
    if (wasConflicted) showStoredRecord();
}

void Table::showStoredRecord() {
    // A row deleted elsewhere needs the whole list selected again to drop out of the view; a
    // changed one needs only its record read.
    if (cur_ < 0 || !storedRowExists(rowids_[cur_])) {
        refresh();
        return;
    }
    loadCurrent();
    notify(TableEvent::RowChanged, cur_);
    notify(TableEvent::RecordChanged);
}

bool Table::storedRowExists(std::int64_t rowid) {
    return naming(objectName_, [&] { return record_->exists(rowid); });
}

std::string Table::changedNotDeleted() const {
    return "另一个窗口已经修改了这个" + recordName_ + ", 所以没有删除它; 窗口现在显示保存的内容。";
}

void Table::setCheckedFields(std::vector<std::string> fields, std::string recordName) {
    checkedFields_ = std::move(fields);
    recordName_ = std::move(recordName);
    // A closed table just keeps the names; open() resolves them once the columns are known.
    if (active()) record_->setCheckedColumns(checkedColumns());
}

std::vector<int> Table::checkedColumns() const {
    std::vector<int> columns;
    columns.reserve(checkedFields_.size());
    for (const std::string& field : checkedFields_) columns.push_back(columnIndex(field));
    return columns;
}

// For a new row, deleting just cancels it, as nothing is stored yet. An edit is cancelled first
// and the stored row then deleted.
void Table::remove() {
    requireActive();
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    if (state_ == TableState::Edit) {
        // A record whose commit met a change elsewhere is shown as stored
        // first; the user deletes it, if at all, having seen it.
        const bool wasConflicted = conflicted_;
        cancel();
        if (wasConflicted) throw ConflictError(changedNotDeleted());
    }
    if (rowids_.empty()) fail("数据集为空, 不能删除");
    const bool deleted = naming(objectName_, [&] { return record_->remove(rowids_[cur_]); });
    // Without checked columns, a delete that hit no row counts as done, and the row leaves the
    // view below.
    if (!deleted && record_->checks()) {
        // This is asked before showStoredRecord(), whose refresh may move cur_ to another row.
        const bool gone = !storedRowExists(rowids_[cur_]);
        showStoredRecord();
        throw ConflictError(gone ? "另一个窗口已经删除了这个" + recordName_ + "。"
                                 : changedNotDeleted());
    }
    const int removed = cur_;
    notify(TableEvent::AboutToRemoveRow, removed);
    rowids_.erase(rowids_.begin() + removed);
    invalidateCache();
    // The following row slides into the freed index and becomes current. Deleting index 2 of 3
    // steps back to 1, and deleting the only row gives -1 with eof_ set.
    if (cur_ >= recordCount()) cur_ = recordCount() - 1;
    eof_ = rowids_.empty();
    loadCurrent();
    notify(TableEvent::RowRemoved, removed);
    notify(TableEvent::Scrolled);
}

// ---- lazy rows --------------------------------------------------------------

Value Table::shownValue(int index, const std::string& name) {
    requireActive();
    return shownValue(index, columnIndex(name));
}

Value Table::shownValue(int index, int col) {
    requireActive();
    if (col < 0 || col >= static_cast<int>(columns_.size()))
        fail("没有第 " + std::to_string(col) + " 个字段");
    int rowIndex = index;
    // During an insert, shown indexes after the new row are one ahead of rowids_. With the new row
    // at 2, shown index 3 is stored row 2, and index 1 stays 1.
    if (state_ == TableState::Insert) {
        if (index == insertPos_) return record_->typed(col);
        if (index > insertPos_) rowIndex = index - 1;
    } else if (state_ == TableState::Edit && index == cur_) {
        return record_->typed(col);
    }
    return storedValueAt(rowIndex, col);
}

Value Table::storedValue(int rowIndex, const std::string& name) {
    requireActive();
    return storedValueAt(rowIndex, columnIndex(name));
}

Value Table::storedValueAt(int rowIndex, int col) {
    // An index outside the rows gives a null value and no error. The current row is answered from
    // the buffer, the others through the cache.
    if (rowIndex < 0 || rowIndex >= recordCount()) return {};
    if (rowIndex == cur_) return record_->stored(col);
    return naming(objectName_, [&] { return values_->value(rowids_, rowIndex, col); });
}

// ---- filter and sort -----------------------------------------------------------

void Table::setFilter(const Filter& filter) { applyFilter(filter, std::nullopt); }

void Table::setFilterRows(const Filter& filter, std::vector<std::int64_t> rows) {
    applyFilter(filter, std::move(rows));
}

// Filters are compared by text, so the same text again changes nothing, even when rows are passed
// along. Given rows are shown as they are, without a query.
void Table::applyFilter(const Filter& filter, std::optional<std::vector<std::int64_t>> rows) {
    if (filter.text() == filter_.text()) return;
    if (!active()) {
        filter_ = filter;
        return;
    }
    // The open edit is settled under the old filter; if that throws, the filter has not changed
    // yet.
    settle();
    const Filter previous = filter_;
    filter_ = filter;
    // While filtering is off the filter is only kept; setFiltered(true) applies it.
    if (!filtered_) return;
    if (!rows) {
        try {
            rows = selectRows();
        } catch (...) {
            filter_ = previous;
            throw;
        }
    }
    showFromFirst(std::move(*rows));
}

void Table::setFiltered(bool on) {
    if (on == filtered_) return;
    if (!active()) {
        filtered_ = on;
        return;
    }
    settle();
    filtered_ = on;
    showFromFirst(selectRows());
}

void Table::setSort(const std::string& sort) {
    if (!active()) {
        sortForOpening_ = sort;
        return;
    }
    // A sort naming an unknown field throws in selectRows(), before the rows are touched, and the
    // old sort is put back.
    const std::string previous = sort_;
    sort_ = sort;
    try {
        refresh();
    } catch (...) {
        sort_ = previous;
        throw;
    }
}

void Table::showFromFirst(std::vector<std::int64_t> rows) {
    // The position is cleared before the rows are replaced, so that a listener called during the
    // reset does not use an old index, say 40, on a list of 3.
    cur_ = -1;
    replaceRows(std::move(rows));
    eof_ = rowids_.empty();
    bof_ = true;
    setCurrent(rowids_.empty() ? -1 : 0);
}

void Table::refresh() {
    requireActive();
    const Filter inForce = filtered_ ? filter_ : Filter();
    const ViewQuery view = viewQuery(inForce);
    std::optional<std::vector<std::int64_t>> rows =
        naming(objectName_, [&] { return rowSource_->reselect(connection_, view); });
    if (rows) refreshWith(std::move(*rows));
}

void Table::refreshWith(std::vector<std::int64_t> rows) {
    requireActive();
    const std::int64_t keep = cur_ >= 0 && cur_ < recordCount() ? rowids_[cur_] : -1;
    notify(TableEvent::AboutToReset);
    rowids_ = std::move(rows);
    invalidateCache();
    const auto it = std::find(rowids_.begin(), rowids_.end(), keep);
    cur_ = it != rowids_.end()
               ? static_cast<int>(it - rowids_.begin())
               : (rowids_.empty() ? -1 : std::min(std::max(cur_, 0), recordCount() - 1));
    if (state_ == TableState::Insert) insertPos_ = std::min(insertPos_, recordCount());
    eof_ = rowids_.empty();
    try {
        // Re-reading the record drops what was typed into an edit; a new
        // record keeps what was typed into it.
        loadCurrent(state_ == TableState::Insert);
    } catch (...) {
        notify(TableEvent::Reset);
        throw;
    }
    notify(TableEvent::Reset);
    notify(TableEvent::Scrolled);
}

void Table::appendRows(const std::vector<std::int64_t>& rows) {
    requireActive();
    if (rows.empty()) return;
    const int stored = recordCount();
    // A pending new record stands before the rows appended.
    const int first = stored + (state_ == TableState::Insert ? 1 : 0);
    const int count = static_cast<int>(rows.size());
    notify(TableEvent::AboutToAppendRows, first, {}, count);
    rowids_.insert(rowids_.end(), rows.begin(), rows.end());
    eof_ = false;
    notify(TableEvent::RowsAppended, first, {}, count);
    if (stored == 0 && state_ == TableState::Browse) {
        bof_ = true;
        setCurrent(0);
    }
}

std::string Table::defaultSort() const { return SortOrder::toSettingText(sort_); }

void Table::setDefaultSort(const std::string& text) {
    const std::string s = SortOrder::fromSettingText(text);
    // A view in that sort already is not read again.
    if (!active() || s != sort_) setSort(s);
    // Remembered only after setSort() has succeeded, so a sort that an open table rejects is not
    // used by later openings.
    rememberedSort_ = s;
}

}  // namespace store
