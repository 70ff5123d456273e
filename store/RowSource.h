#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
    // The rows of a view read anew; none when the source reads them later
    // and hands them to the table itself (Table::refreshWith).
    virtual std::optional<std::vector<std::int64_t>> reselect(Connection& connection,
                                                              const ViewQuery& view) {
        return select(connection, view);
    }
};

// The engine selects and orders every row.
class EngineRows final : public RowSource {
  public:
    std::vector<std::int64_t> select(Connection& connection, const ViewQuery& view) override;
};

}  // namespace store
