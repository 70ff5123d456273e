#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One prepared statement; finalized by its owner's destructor.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql);

    void bind(int index, const Value& value);  // 1-based
    void bindAll(const std::vector<Value>& values);
    // Returns true while a row is available.
    bool step();
    void reset();

    int columnCount() const;
    Value column(int index) const;  // 0-based
    long long columnInt(int index) const;
    std::string columnName(int index) const;

  private:
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const noexcept;
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace store
