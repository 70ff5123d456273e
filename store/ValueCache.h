#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/Value.h"

namespace store {

class Connection;
class Statement;

// Values of the rows in view that are not the current record, read when a
// view asks for them: one query per chunk of neighbouring rows brings every
// column asked for so far, and stays prepared while the columns asked for do
// not change.
class ValueCache {
  public:
    // columns are the table's, in stored order; quotedTable its quoted name.
    ValueCache(Connection& connection, std::string quotedTable, std::vector<std::string> columns);
    ~ValueCache();
    ValueCache(const ValueCache&) = delete;
    ValueCache& operator=(const ValueCache&) = delete;

    // The stored value of column at position index of the rows in view; a
    // row stored no more reads as null.
    Value value(const std::vector<std::int64_t>& rows, int index, int column);
    // Forgets the values read; the next request reads its chunk anew.
    void clear() { values_.clear(); }

  private:
    void readChunk(const std::vector<std::int64_t>& rows, int index);
    Statement& chunkQuery();

    Connection& connection_;
    std::string quotedTable_;
    std::vector<std::string> columns_;
    std::vector<int> wanted_;                // columns read by the chunk query, in its order
    std::vector<int> slotOf_;                // column -> its place in a cached row, -1 if not read
    std::unique_ptr<Statement> chunkQuery_;  // prepared for wanted_
    std::unordered_map<std::int64_t, std::vector<Value>> values_;  // rowid -> wanted values
};

}  // namespace store
