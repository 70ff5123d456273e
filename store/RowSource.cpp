#include "store/RowSource.h"

#include "store/Statement.h"

namespace store {

std::string engineRowsQuery(const ViewQuery& view, std::vector<Value>& params) {
    std::string sql = "SELECT rowid FROM " + view.quotedTable;
    if (!view.filter.empty()) {
        sql += " WHERE ";
        view.filter.compile(view.columns, sql, params);
    }
    return sql + " ORDER BY " + view.sort.orderBy();
}

std::vector<std::int64_t> engineRows(Connection& connection, const ViewQuery& view,
                                     const std::function<bool(std::int64_t rowid)>& keep) {
    std::vector<Value> params;
    const std::string sql = engineRowsQuery(view, params);
    Statement query(connection, sql);
    query.bindAll(params);
    std::vector<std::int64_t> rows;
    while (query.step()) {
        const std::int64_t rowid = query.columnInt(0);
        if (!keep || keep(rowid)) rows.push_back(rowid);
    }
    return rows;
}

std::vector<std::int64_t> EngineRows::select(Connection& connection, const ViewQuery& view) {
    return engineRows(connection, view);
}

}  // namespace store
