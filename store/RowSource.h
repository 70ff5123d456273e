#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/Filter.h"
#include "store/SortOrder.h"
#include "store/Value.h"

namespace store {

class Connection;
class SearchIndex;

// What a view shows: the rows of a table that pass a filter, in an order.
struct ViewQuery {
    const std::string& quotedTable;
    const std::vector<std::string>& columns;
    const Filter& filter;
    SortOrder sort;
};

// The engine's query of the rowids in view; its parameters are appended.
std::string engineRowsQuery(const ViewQuery& view, std::vector<Value>& params);

// Selects the rowids of a view, in view order.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual std::vector<std::int64_t> select(Connection& connection, const ViewQuery& view) = 0;
};

// The engine selects and orders every row.
class EngineRows final : public RowSource {
  public:
    std::vector<std::int64_t> select(Connection& connection, const ViewQuery& view) override;
};

// The "contains" parts of a filter are answered by a search index when it
// can answer them and is ready; the engine selects and orders the rest, and
// answers alone until the index is ready. A view the index answers whole, or
// the whole table once the index is read, in an order the index keeps, is
// put in order by the index.
class IndexedRows final : public RowSource {
  public:
    explicit IndexedRows(SearchIndex& index) : index_(index) {}
    std::vector<std::int64_t> select(Connection& connection, const ViewQuery& view) override;

  private:
    SearchIndex& index_;
};

}  // namespace store
