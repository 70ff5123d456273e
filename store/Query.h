#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/Value.h"

namespace store {

class Connection;

// Executes statements on the connection it is given just before use.
class Query {
  public:
    void setConnection(Connection& connection) { connection_ = &connection; }
    // The connection given; throws when none was.
    Connection& connection() const;
    int execute(const std::string& sql, const std::vector<Value>& params = {});
    // Runs a query whose first column is a rowid; returns those of all rows.
    std::vector<std::int64_t> rowids(const std::string& sql, const std::vector<Value>& params = {});

  private:
    Connection* connection_ = nullptr;
};

}  // namespace store
