#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/Filter.h"
#include "store/SortOrder.h"
#include "store/Value.h"

namespace store {

class Connection;

// What a view shows: the rows of a table that pass a filter, in an order.
struct ViewQuery {
    const std::string& quotedTable;
    const std::vector<std::string>& columns;
    const Filter& filter;
    SortOrder sort;
};

// The engine's query of the rowids in view; its parameters are appended.
std::string engineRowsQuery(const ViewQuery& view, std::vector<Value>& params);
// The rowids the engine selects for a view, in view order; with keep, only
// those it holds for.
std::vector<std::int64_t> engineRows(Connection& connection, const ViewQuery& view,
                                     const std::function<bool(std::int64_t rowid)>& keep = {});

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

}  // namespace store
