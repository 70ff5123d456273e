#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/Value.h"

namespace store {

class Connection;
class Statement;

// The current record of a view as stored and as typed, and the writing of
// it. Writes compare the checked fields with the values read, so that what
// another connection stored meanwhile is never overwritten or deleted unseen.
class RecordBuffer {
  public:
    RecordBuffer(Connection& connection, std::string quotedTable, std::vector<std::string> columns);
    ~RecordBuffer();
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Reads the stored record (all null for a rowid stored no more, or -1);
    // what was typed is dropped.
    void read(std::int64_t rowid);
    // Reads the stored record under a new record being typed, which stays as typed.
    void readKeepingTyped(std::int64_t rowid);
    // Typing starts from the stored values, or from an empty record.
    void startEdit();
    void startNew();
    // Drops what was typed.
    void revert();
    void clear();

    const Value& stored(int column) const { return stored_[column]; }
    const Value& typed(int column) const { return typed_[column]; }
    void set(int column, const Value& value);
    bool modified() const { return modified_; }

    // Columns (by position) a write compares with the values read.
    void setCheckedColumns(std::vector<int> columns) { checkedColumns_ = std::move(columns); }
    bool checks() const { return !checkedColumns_.empty(); }

    enum class Update {
        Nothing,  // no field differs from the values read
        Written,
        Refused,  // the checked fields differ from the values read, or it is stored no more
    };
    // Stores the changed fields of the record.
    Update update(std::int64_t rowid);
    // Stores the typed record as a new one and returns its rowid.
    std::int64_t insertTyped();
    // Deletes the record; false when it was not deleted because the checked
    // fields differ from the values read or it is stored no more.
    bool remove(std::int64_t rowid);
    bool exists(std::int64_t rowid);

  private:
    // " AND field IS ?" for each checked field, the values read appended to params.
    std::string checkedCondition(std::vector<Value>& params) const;

    Connection& connection_;
    std::string quotedTable_;
    std::vector<std::string> columns_;
    std::unique_ptr<Statement> recordQuery_;  // kept prepared while the buffer lives
    std::vector<Value> stored_;
    std::vector<Value> typed_;
    bool modified_ = false;
    std::vector<int> checkedColumns_;
};

}  // namespace store
