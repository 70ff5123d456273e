#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/Filter.h"
#include "store/RowSource.h"
#include "store/Value.h"

namespace store {

class Connection;
class RecordBuffer;
class ValueCache;

enum class TableState { Inactive, Browse, Edit, Insert };

// What a table tells its data sources. Changes of the rows in view come in
// pairs, one before and one after, naming the view position (a pending new
// record counts where it stands), so that a grid can follow them row by row.
enum class TableEvent {
    Opened,             // the table was opened; rows, columns and current record are new
    Closed,             // the table was closed
    AboutToReset,       // the whole list of rows is about to be read anew (open, close, filter,
                        // sort, refresh)
    Reset,              // ... and has been
    AboutToInsertRow,   // a row is about to appear at the position given
    RowInserted,        // ... and has
    AboutToRemoveRow,   // the row at the position given is about to go
    RowRemoved,         // ... and has gone
    AboutToAppendRows,  // rows read later are about to follow the last one, from the position
                        // given on (as many as the count given)
    RowsAppended,       // ... and have
    RowChanged,         // the values of the row at the position given changed
    Scrolled,           // another record became current
    RecordChanged,      // the values of the current record changed (post, cancel)
    FieldChanged,       // one field of the edit buffer changed (field name given)
    StateChanged,       // browse / edit / insert changed
    UpdateRecord,       // about to post: bound controls hand over the text typed into them
    Conflicted,         // a commit found the record changed elsewhere; the edit stays pending
};

struct TableChange {
    TableEvent event;
    int row = -1;       // the view position, for the row events
    std::string field;  // the field, for FieldChanged
    int count = 0;      // the rows, for the appending events
};

// A snapshot cursor over one table. On open and on a change of filter or sort
// it has its row source select the rowids of the view in order and keeps
// them; the current record is read by rowid into a record buffer, other rows
// lazily through a value cache.
class Table {
  public:
    using Listener = std::function<void(const TableChange& change)>;

    // objectName prefixes the errors this table raises ("ADOTable_sites: ...").
    Table(Connection& connection, std::string objectName, std::string tableName);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& objectName() const { return objectName_; }
    const std::string& tableName() const { return tableName_; }
    Connection& connection() const { return connection_; }

    void open();
    // Drops a pending edit without committing it.
    void close() noexcept;
    bool active() const { return state_ != TableState::Inactive; }
    TableState state() const { return state_; }
    const std::vector<std::string>& columns() const { return columns_; }

    // Has the bound controls hand over what is typed into them, then commits
    // a modified pending edit and cancels an unmodified one; every move does
    // this first.
    void settle();

    // Moves; each first settles a pending edit.
    void first();
    void next();
    void prior();
    void last();
    void moveBy(int n);
    // Makes the first record in view whose field equals value current; false if none.
    bool locate(const std::string& field, const Value& value);
    // Makes the record at a 0-based position of the view current.
    void moveTo(int index);

    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    // 1-based position of the current record; -1 on an empty view or while inserting.
    int recNo() const;
    // Records in view, a pending new record not included.
    int recordCount() const { return static_cast<int>(rowids_.size()); }
    bool isEmpty() const { return rowids_.empty(); }
    // 0-based view position of the current record (the insert position while inserting), -1 if
    // none.
    int currentIndex() const { return state_ == TableState::Insert ? insertPos_ : cur_; }
    std::int64_t currentRowid() const;
    // The rowids of the records in view, in view order.
    const std::vector<std::int64_t>& viewRowids() const { return rowids_; }

    void insert();  // a new record before the current one
    void append();  // a new record after the last one
    void edit();    // on an empty view this starts an insert
    void post();
    void cancel();
    void remove();  // Delete

    // Fields of the current record (of the edit buffer while editing).
    Value field(const std::string& name) const;
    std::string text(const std::string& name) const { return field(name).asText(); }
    long long integer(const std::string& name) const { return field(name).asInt(); }
    bool boolean(const std::string& name) const { return field(name).asBool(); }
    // Writes into the edit buffer; the table must be in edit or insert state.
    void setField(const std::string& name, const Value& value);
    bool modified() const;

    // The value a view shows at a 0-based position: a pending new record counts
    // where it stands, and the current record shows what was typed into it.
    // Other records are read lazily in chunks.
    Value shownValue(int index, const std::string& name);
    // The same, the field given by its position among columns(), for a view
    // that looks the name up once rather than for every cell.
    Value shownValue(int index, int column);
    // The stored value of a record at a 0-based position among the stored
    // records in view: a pending new record does not count, typing is not seen.
    Value storedValue(int rowIndex, const std::string& name);

    // Filter text in force; setting the same text again does nothing.
    void setFilter(const Filter& filter);
    const Filter& filter() const { return filter_; }
    // The engine's query of the rows in view under a filter, in the order of
    // the view, without the search index; its parameters are appended.
    std::string engineQuery(const Filter& filter, std::vector<Value>& params) const;
    // As setFilter, with the rows the caller selected through engineQuery
    // (on a connection of its own) instead of selecting them here.
    void setFilterRows(const Filter& filter, std::vector<std::int64_t> rows);
    std::string filterText() const { return filter_.text(); }
    void setFiltered(bool on);

    // "field ASC|DESC[, ...]"; empty for stored order. Keeps the current
    // record current. Set on a closed table, it is the sort the next opening
    // starts with.
    void setSort(const std::string& sort);
    const std::string& sort() const { return sort_; }
    // The sort with "," turned into ";", as the settings keep it.
    std::string defaultSort() const;
    // The sort in force becomes the one a reopening starts with.
    void rememberSort() { rememberedSort_ = sort_; }
    // The text with ";" turned into "," becomes the sort and the remembered
    // one; when it is the sort in force, the rows in view are not read again.
    void setDefaultSort(const std::string& text);

    // Re-reads the rows of the view, keeping the current record where it still is in view.
    // A row source that reads them later (on a thread of its own) hands
    // them over through refreshWith; until then the view stays as it is.
    void refresh();
    // As refresh, with the rows given (read by the caller on a connection of its own).
    void refreshWith(std::vector<std::int64_t> rows);
    // Adds rows read later at the end of the view (a long view shown from
    // its first screenful on); the current record, what was typed into it
    // and every row shown stay where they are. On an empty view the first
    // of them becomes current.
    void appendRows(const std::vector<std::int64_t>& rows);
    // The rows of the view under the filter and sort in force, as the row
    // source selects them now; the view itself is left as it is.
    std::vector<std::int64_t> selectRows();

    // Selects the rows in view; the engine alone when none is set.
    void setRowSource(RowSource* source) { rowSource_ = source ? source : &engineRows_; }

    // Runs after every successful post.
    void setAfterPost(std::function<void()> hook) { afterPost_ = std::move(hook); }

    // Fields that a commit or a delete compares with the values read for the
    // record, so that what another connection stored meanwhile is never
    // overwritten or deleted unseen: the commit then writes nothing, the edit
    // stays as typed and a ConflictError tells the user, who names the record
    // (e.g. "网站"). Cancelling such an edit shows the stored record.
    void setCheckedFields(std::vector<std::string> fields, std::string recordName);
    // Whether a commit of the pending edit found the record changed elsewhere.
    bool conflicted() const { return conflicted_; }

    int addListener(Listener listener);
    void removeListener(int id) noexcept;

  private:
    [[noreturn]] void fail(const std::string& message) const;
    void requireActive() const;
    int columnIndex(const std::string& name) const;
    ViewQuery viewQuery(const Filter& filter) const;
    // Puts a new list of rows in view, telling the listeners before and after.
    void replaceRows(std::vector<std::int64_t> rows);
    // Shows the rows with the first of them current.
    void showFromFirst(std::vector<std::int64_t> rows);
    // Reads the current record; keepTyped keeps what was typed into a new one.
    void loadCurrent(bool keepTyped = false);
    void setCurrent(int index);
    void beginInsert(int position);
    void notify(TableEvent event, int row = -1, const std::string& field = {}, int count = 0);
    // Puts the filter in force and the rows given (or selected, when none
    // are given) in view, from the first.
    void applyFilter(const Filter& filter, std::optional<std::vector<std::int64_t>> rows);
    void commitEdit();
    void commitInsert();
    [[noreturn]] void failConflicted();
    // The positions of the fields a commit checks, in the table's columns.
    std::vector<int> checkedColumns() const;
    bool storedRowExists(std::int64_t rowid);
    Value storedValueAt(int rowIndex, int column);
    // What a delete refused because the record changed elsewhere tells the user.
    std::string changedNotDeleted() const;
    // Shows the stored version of the current record, or drops it from view
    // when it is stored no more.
    void showStoredRecord();
    void invalidateCache();

    Connection& connection_;
    std::string objectName_;
    std::string tableName_;
    std::string quotedTable_;
    std::vector<std::string> columns_;

    TableState state_ = TableState::Inactive;
    std::vector<std::int64_t> rowids_;
    int cur_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    int insertPos_ = 0;
    std::unique_ptr<RecordBuffer> record_;  // the current record; while open
    std::unique_ptr<ValueCache> values_;    // other rows' values; while open

    Filter filter_;
    bool filtered_ = false;
    std::string sort_;
    std::string rememberedSort_;
    // A sort set while closed, for the next opening.
    std::optional<std::string> sortForOpening_;

    std::vector<std::string> checkedFields_;
    std::string recordName_;
    bool conflicted_ = false;

    EngineRows engineRows_;
    RowSource* rowSource_ = &engineRows_;
    std::function<void()> afterPost_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    int closeListenerId_ = 0;
};

}  // namespace store
