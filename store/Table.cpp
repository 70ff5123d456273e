#include "store/Table.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "store/Connection.h"
#include "store/SearchIndex.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Trim.h"

namespace store {

namespace {

constexpr int kChunk = 128;
constexpr size_t kCacheLimit = 8192;

std::string replaced(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

}  // namespace

Table::Table(Connection& connection, std::string objectName, std::string tableName)
    : connection_(connection),
      objectName_(std::move(objectName)),
      tableName_(std::move(tableName)),
      quotedTable_(quoteIdentifier(tableName_)) {
    closeListenerId_ = connection_.addCloseListener([this] { close(); });
}

Table::~Table() { connection_.removeCloseListener(closeListenerId_); }

void Table::fail(const std::string& message) const {
    throw StoreError(objectName_ + ": " + message);
}

void Table::failWith(const StoreError& error) const {
    throw error.retold(objectName_ + ": " + error.what());
}

void Table::requireActive() const {
    if (state_ == TableState::Inactive) fail("数据集没有打开");
}

int Table::columnIndex(const std::string& name) const {
    const auto it = std::find(columns_.begin(), columns_.end(), name);
    if (it == columns_.end()) fail("找不到字段 " + name);
    return static_cast<int>(it - columns_.begin());
}

void Table::notify(TableEvent event, int row, const std::string& field) {
    const TableChange change{event, row, field};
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

void Table::invalidateCache() { cache_.clear(); }

// ---- open / close -------------------------------------------------------

void Table::open() {
    if (active()) return;
    try {
        columns_ = connection_.columns(tableName_);
    } catch (const StoreError& e) {
        failWith(e);
    }
    if (columns_.empty()) fail("找不到表 " + tableName_);
    sort_ = rememberedSort_;
    std::vector<std::int64_t> rows = selectRows();
    notify(TableEvent::AboutToReset);
    rowids_ = std::move(rows);
    invalidateCache();
    state_ = TableState::Browse;
    cur_ = rowids_.empty() ? -1 : 0;
    eof_ = rowids_.empty();
    bof_ = true;
    modified_ = false;
    try {
        loadCurrent();
    } catch (...) {
        state_ = TableState::Inactive;
        rowids_.clear();
        cur_ = -1;
        eof_ = true;
        recordQuery_.reset();
        notify(TableEvent::Reset);
        throw;
    }
    notify(TableEvent::Reset);
    notify(TableEvent::Opened);
}

void Table::close() noexcept {
    if (!active()) return;
    conflicted_ = false;
    try {
        notify(TableEvent::AboutToReset);
    } catch (...) {
    }
    state_ = TableState::Inactive;
    recordQuery_.reset();
    rowids_.clear();
    cur_ = -1;
    eof_ = bof_ = true;
    record_.clear();
    buffer_.clear();
    modified_ = false;
    invalidateCache();
    try {
        notify(TableEvent::Reset);
        notify(TableEvent::Closed);
    } catch (...) {
    }
}

std::string Table::orderBy() const {
    std::string out;
    std::string lastDir = "ASC";
    size_t start = 0;
    const std::string s = trimmed(sort_);
    while (!s.empty() && start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = trimmed(
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? s.size() + 1 : comma + 1;
        if (item.empty()) continue;
        std::string name = item;
        std::string dir = "ASC";
        const size_t sp = item.rfind(' ');
        if (sp != std::string::npos) {
            std::string word = trimmed(item.substr(sp + 1));
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (word == "ASC" || word == "DESC") {
                dir = word;
                name = trimmed(item.substr(0, sp));
            }
        }
        if (std::find(columns_.begin(), columns_.end(), name) == columns_.end())
            fail("不能按字段 " + name + " 排序");
        out += quoteIdentifier(name) + " COLLATE NOCASE " + dir + ", ";
        lastDir = dir;
    }
    return out + "rowid " + lastDir;
}

std::vector<std::int64_t> Table::selectRows() {
    // The "contains" parts of the filter go to the search index when it can
    // answer them and is ready; the engine selects and orders the rest.
    const Filter whole = filtered_ ? filter_ : Filter();
    Filter sqlPart = whole;
    Filter textPart;
    // While the engine answers in the index's stead, the index's reading waits.
    std::optional<SearchIndex::EngineTurn> engineTurn;
    if (searchIndex_ && !sqlPart.empty()) {
        if (searchIndex_->covers(sqlPart)) {
            textPart = sqlPart;
            sqlPart = Filter();
        } else if (sqlPart.kind() == Filter::Kind::AllOf) {
            std::vector<Filter> engine, text;
            for (const Filter& p : sqlPart.parts())
                (searchIndex_->covers(p) ? text : engine).push_back(p);
            sqlPart = Filter::allOf(std::move(engine));
            textPart = Filter::allOf(std::move(text));
        }
        if (!textPart.empty()) {
            // Taken at once, so that a reading the check starts waits from its beginning.
            engineTurn.emplace(*searchIndex_);
            try {
                if (searchIndex_->readyOrStartReading()) {
                    engineTurn.reset();
                } else {
                    sqlPart = whole;
                    textPart = Filter();
                }
            } catch (const StoreError& e) {
                failWith(e);
            }
        }
    }
    std::vector<Value> params;
    const std::string sql = engineQuery(sqlPart, params);
    std::vector<std::int64_t> rows;
    try {
        std::optional<SearchIndex::Matcher> matcher;
        if (!textPart.empty()) matcher.emplace(searchIndex_->matcher(textPart, sqlPart.empty()));
        Statement st(connection_, sql);
        st.bindAll(params);
        while (st.step()) {
            const std::int64_t rowid = st.columnInt(0);
            if (!matcher || matcher->matches(rowid)) rows.push_back(rowid);
        }
    } catch (const StoreError& e) {
        failWith(e);
    }
    return rows;
}

std::string Table::engineQuery(const Filter& filter, std::vector<Value>& params) const {
    std::string sql = "SELECT rowid FROM " + quotedTable_;
    if (!filter.empty()) {
        sql += " WHERE ";
        try {
            filter.compile(columns_, sql, params);
        } catch (const StoreError& e) {
            failWith(e);
        }
    }
    return sql + " ORDER BY " + orderBy();
}

void Table::wrote(std::int64_t rowid, bool deleted) {
    ++writes_;
    if (!searchIndex_) return;
    if (deleted)
        searchIndex_->rowDeleted(rowid);
    else
        searchIndex_->rowWritten(rowid);
}

void Table::replaceRows(std::vector<std::int64_t> rows) {
    notify(TableEvent::AboutToReset);
    rowids_ = std::move(rows);
    invalidateCache();
    notify(TableEvent::Reset);
}

void Table::loadCurrent() {
    record_.assign(columns_.size(), Value());
    if (cur_ >= 0 && cur_ < recordCount()) {
        try {
            if (!recordQuery_) {
                std::string sql = "SELECT ";
                for (size_t i = 0; i < columns_.size(); ++i)
                    sql += (i ? ", " : "") + quoteIdentifier(columns_[i]);
                sql += " FROM " + quotedTable_ + " WHERE rowid = ?";
                recordQuery_ = std::make_unique<Statement>(connection_, sql);
            }
            Statement& st = *recordQuery_;
            st.reset();
            st.bind(1, Value(static_cast<long long>(rowids_[cur_])));
            if (st.step())
                for (size_t i = 0; i < columns_.size(); ++i)
                    record_[i] = st.column(static_cast<int>(i));
            st.reset();
        } catch (const StoreError& e) {
            failWith(e);
        }
    }
    buffer_ = record_;
}

// ---- moves ---------------------------------------------------------------

void Table::settle() {
    if (state_ == TableState::Edit || state_ == TableState::Insert) {
        notify(TableEvent::UpdateRecord);
        if (modified_)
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
        long long target = static_cast<long long>(cur_) + n;
        if (target >= recordCount()) {
            target = recordCount() - 1;
            eof_ = true;
        }
        bof_ = false;
        setCurrent(static_cast<int>(target));
    } else {
        long long target = static_cast<long long>(cur_) + n;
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
    index = std::clamp(index, 0, recordCount() - 1);
    eof_ = false;
    bof_ = index == 0;
    setCurrent(index);
}

bool Table::locate(const std::string& field, const Value& value) {
    requireActive();
    settle();
    std::unordered_set<std::int64_t> hits;
    try {
        Statement st(connection_, "SELECT rowid FROM " + quotedTable_ + " WHERE " +
                                      Filter::quotedColumn(columns_, field) + " = ?");
        st.bind(1, value);
        while (st.step()) hits.insert(st.columnInt(0));
    } catch (const StoreError& e) {
        failWith(e);
    }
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
    buffer_.assign(columns_.size(), Value());
    modified_ = false;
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
    if (rowids_.empty()) {
        beginInsert(0);
        return;
    }
    buffer_ = record_;
    modified_ = false;
    state_ = TableState::Edit;
    notify(TableEvent::StateChanged);
}

void Table::setField(const std::string& name, const Value& value) {
    requireActive();
    if (state_ == TableState::Browse) fail("数据集不在编辑或插入状态");
    const int i = columnIndex(name);
    buffer_[i] = value;
    modified_ = true;
    notify(TableEvent::FieldChanged, currentIndex(), name);
}

Value Table::field(const std::string& name) const {
    requireActive();
    const int i = columnIndex(name);
    return state_ == TableState::Browse ? record_[i] : buffer_[i];
}

void Table::post() {
    requireActive();
    if (state_ == TableState::Browse) fail("数据集不在编辑或插入状态");
    notify(TableEvent::UpdateRecord);
    bool conflict = false;
    try {
        if (state_ == TableState::Edit) {
            std::string sets;
            std::vector<Value> params;
            for (size_t i = 0; i < columns_.size(); ++i) {
                if (buffer_[i] == record_[i]) continue;
                sets += (sets.empty() ? "" : ", ") + quoteIdentifier(columns_[i]) + " = ?";
                params.push_back(buffer_[i]);
            }
            if (!sets.empty()) {
                params.emplace_back(static_cast<long long>(rowids_[cur_]));
                const std::string where = " WHERE rowid = ?" + checkedCondition(params);
                if (connection_.execute("UPDATE " + quotedTable_ + " SET " + sets + where,
                                        params) == 0)
                    conflict = true;
                else
                    wrote(rowids_[cur_], false);
            }
            cache_.clear();
        } else {
            std::string names, marks;
            std::vector<Value> params;
            for (size_t i = 0; i < columns_.size(); ++i) {
                if (buffer_[i].isNull()) continue;
                names += (names.empty() ? "" : ", ") + quoteIdentifier(columns_[i]);
                marks += marks.empty() ? "?" : ", ?";
                params.push_back(buffer_[i]);
            }
            const std::string sql =
                names.empty()
                    ? "INSERT INTO " + quotedTable_ + " DEFAULT VALUES"
                    : "INSERT INTO " + quotedTable_ + " (" + names + ") VALUES (" + marks + ")";
            connection_.execute(sql, params);
            const auto rowid = connection_.scalar("SELECT last_insert_rowid()").asInt();
            wrote(rowid, false);
            rowids_.insert(rowids_.begin() + insertPos_, rowid);
            cur_ = insertPos_;
            cache_.clear();
        }
    } catch (const StoreError& e) {
        failWith(e);
    }
    if (conflict) {
        conflicted_ = true;
        const bool deleted = !storedRowExists(rowids_[cur_]);
        throw ConflictError(
            (deleted ? "另一个窗口已经删除了这个" : "另一个窗口已经修改了这个") + recordName_ +
            ", 这里的修改没有保存。您输入的内容仍显示在窗口中, 可以复制; 按 Esc 取消修改" +
            (deleted ? "。" : ", 窗口就显示保存的内容。"));
    }
    conflicted_ = false;
    state_ = TableState::Browse;
    modified_ = false;
    loadCurrent();
    notify(TableEvent::RowChanged, cur_);
    notify(TableEvent::RecordChanged);
    notify(TableEvent::StateChanged);
    if (afterPost_) afterPost_();
}

void Table::cancel() {
    requireActive();
    if (state_ == TableState::Browse) return;
    const bool wasConflicted = std::exchange(conflicted_, false);
    const bool inserting = state_ == TableState::Insert;
    if (inserting) notify(TableEvent::AboutToRemoveRow, insertPos_);
    state_ = TableState::Browse;
    modified_ = false;
    buffer_ = record_;
    eof_ = rowids_.empty();
    notify(inserting ? TableEvent::RowRemoved : TableEvent::RowChanged,
           inserting ? insertPos_ : cur_);
    notify(TableEvent::RecordChanged);
    notify(TableEvent::StateChanged);
    if (wasConflicted) showStoredRecord();
}

void Table::showStoredRecord() {
    if (cur_ < 0 || !storedRowExists(rowids_[cur_])) {
        refresh();
        return;
    }
    loadCurrent();
    notify(TableEvent::RowChanged, cur_);
    notify(TableEvent::RecordChanged);
}

std::string Table::checkedCondition(std::vector<Value>& params) const {
    std::string condition;
    for (const std::string& field : checkedFields_) {
        condition += " AND " + quoteIdentifier(field) + " IS ?";
        params.push_back(record_[columnIndex(field)]);
    }
    return condition;
}

bool Table::storedRowExists(std::int64_t rowid) {
    try {
        return connection_
                   .scalar("SELECT count(*) FROM " + quotedTable_ + " WHERE rowid = ?",
                           {Value(static_cast<long long>(rowid))})
                   .asInt() > 0;
    } catch (const StoreError& e) {
        failWith(e);
    }
}

std::string Table::changedNotDeleted() const {
    return "另一个窗口已经修改了这个" + recordName_ + ", 所以没有删除它; 窗口现在显示保存的内容。";
}

void Table::setCheckedFields(std::vector<std::string> fields, std::string recordName) {
    checkedFields_ = std::move(fields);
    recordName_ = std::move(recordName);
}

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
    bool deleted = false;
    try {
        std::vector<Value> params{Value(static_cast<long long>(rowids_[cur_]))};
        const std::string where = " WHERE rowid = ?" + checkedCondition(params);
        deleted = connection_.execute("DELETE FROM " + quotedTable_ + where, params) > 0;
    } catch (const StoreError& e) {
        failWith(e);
    }
    if (!deleted && !checkedFields_.empty()) {
        const bool gone = !storedRowExists(rowids_[cur_]);
        showStoredRecord();
        throw ConflictError(gone ? "另一个窗口已经删除了这个" + recordName_ + "。"
                                 : changedNotDeleted());
    }
    wrote(rowids_[cur_], true);
    const int removed = cur_;
    notify(TableEvent::AboutToRemoveRow, removed);
    rowids_.erase(rowids_.begin() + removed);
    cache_.clear();
    if (cur_ >= recordCount()) cur_ = recordCount() - 1;
    eof_ = rowids_.empty();
    loadCurrent();
    notify(TableEvent::RowRemoved, removed);
    notify(TableEvent::Scrolled);
}

// ---- lazy rows --------------------------------------------------------------

Value Table::shownValue(int index, const std::string& name) {
    requireActive();
    const int col = columnIndex(name);
    int rowIndex = index;
    if (state_ == TableState::Insert) {
        if (index == insertPos_) return buffer_[col];
        if (index > insertPos_) rowIndex = index - 1;
    } else if (state_ == TableState::Edit && index == cur_) {
        return buffer_[col];
    }
    return storedValue(rowIndex, name);
}

Value Table::storedValue(int rowIndex, const std::string& name) {
    requireActive();
    const int col = columnIndex(name);
    if (rowIndex < 0 || rowIndex >= recordCount()) return {};
    if (rowIndex == cur_) return record_[col];
    auto& values = cache_[col];
    const std::int64_t rowid = rowids_[rowIndex];
    if (const auto it = values.find(rowid); it != values.end()) return it->second;
    if (values.size() > kCacheLimit) values.clear();

    const int from = std::max(0, rowIndex - kChunk / 4);
    const int to = std::min(recordCount(), from + kChunk);
    std::string sql =
        "SELECT rowid, " + quoteIdentifier(name) + " FROM " + quotedTable_ + " WHERE rowid IN (";
    std::vector<Value> params;
    for (int i = from; i < to; ++i) {
        sql += i == from ? "?" : ", ?";
        params.emplace_back(static_cast<long long>(rowids_[i]));
    }
    sql += ")";
    try {
        Statement st(connection_, sql);
        st.bindAll(params);
        for (int i = from; i < to; ++i) values.emplace(rowids_[i], Value());
        while (st.step()) values[st.columnInt(0)] = st.column(1);
    } catch (const StoreError& e) {
        failWith(e);
    }
    return values[rowid];
}

// ---- filter and sort -----------------------------------------------------------

void Table::setFilter(const Filter& filter) {
    if (filter.text() == filter_.text()) return;
    if (!active()) {
        filter_ = filter;
        return;
    }
    settle();
    const Filter previous = filter_;
    filter_ = filter;
    if (!filtered_) return;
    std::vector<std::int64_t> rows;
    try {
        rows = selectRows();
    } catch (...) {
        filter_ = previous;
        throw;
    }
    showFromFirst(std::move(rows));
}

void Table::setFilterRows(const Filter& filter, std::vector<std::int64_t> rows) {
    if (filter.text() == filter_.text()) return;
    if (!active()) {
        filter_ = filter;
        return;
    }
    settle();
    filter_ = filter;
    if (!filtered_) return;
    showFromFirst(std::move(rows));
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
        sort_ = sort;
        return;
    }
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
    cur_ = -1;
    replaceRows(std::move(rows));
    eof_ = rowids_.empty();
    bof_ = true;
    setCurrent(rowids_.empty() ? -1 : 0);
}

void Table::refresh() {
    requireActive();
    const std::int64_t keep = cur_ >= 0 && cur_ < recordCount() ? rowids_[cur_] : -1;
    std::vector<std::int64_t> rows = selectRows();
    notify(TableEvent::AboutToReset);
    rowids_ = std::move(rows);
    invalidateCache();
    const auto it = std::find(rowids_.begin(), rowids_.end(), keep);
    cur_ = it != rowids_.end()
               ? static_cast<int>(it - rowids_.begin())
               : (rowids_.empty() ? -1 : std::min(std::max(cur_, 0), recordCount() - 1));
    if (state_ == TableState::Insert) insertPos_ = std::min(insertPos_, recordCount());
    eof_ = rowids_.empty();
    const TableState state = state_;
    const std::vector<Value> pendingInsert = buffer_;
    try {
        loadCurrent();  // re-reading the record drops what was typed into an edit
    } catch (...) {
        notify(TableEvent::Reset);
        throw;
    }
    if (state == TableState::Edit) modified_ = false;
    if (state == TableState::Insert) buffer_ = pendingInsert;
    notify(TableEvent::Reset);
    notify(TableEvent::Scrolled);
}

std::string Table::defaultSort() const { return replaced(sort_, ',', ';'); }

void Table::setDefaultSort(const std::string& text) {
    const std::string s = replaced(text, ';', ',');
    setSort(s);
    rememberedSort_ = s;
}

}  // namespace store
