#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Connection;

// One prepared statement on a connection; finalized by its destructor. Its
// errors carry the engine's result codes.
class Statement {
  public:
    Statement(Connection& connection, std::string_view sql);

    void bind(int index, const Value& value);  // 1-based
    // By the parameter's name in the statement, with its ":" (":name").
    void bind(std::string_view name, const Value& value);
    // Text bound without a copy: it must stay as it is until the statement
    // is reset or the parameter bound again. A temporary string would be
    // gone before the statement runs, so none is taken; bind() copies.
    void bindText(int index, std::string_view text);
    void bindText(std::string_view name, std::string_view text);
    void bindText(int index, std::string&& text) = delete;
    void bindText(std::string_view name, std::string&& text) = delete;
    void bindAll(const std::vector<Value>& values);
    // Returns true while a row is available.
    bool step();
    // Makes the statement ready to run again, its parameters unbound.
    void reset() noexcept;

    // Each reader of a column throws StoreError for an index outside the
    // result's columns.
    int columnCount() const;
    Value column(int index) const;  // 0-based
    long long columnInt(int index) const;
    bool isNull(int index) const;
    bool isText(int index) const;
    // The column's text without a copy, valid until the next step or reset;
    // empty both for null and for empty text (isNull tells them apart).
    std::string_view text(int index) const;

  private:
    [[noreturn]] void fail() const;
    void checkColumn(int index) const;
    int parameterIndex(std::string_view name) const;

    struct Finalizer {
        void operator()(sqlite3_stmt* s) const noexcept;
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace store
