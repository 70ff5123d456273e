#include "store/RowSource.h"

#include <optional>

#include "store/SearchIndex.h"
#include "store/Statement.h"

namespace store {

namespace {

std::vector<std::int64_t> selectRows(Connection& connection, const ViewQuery& view,
                                     SearchIndex::Matcher* matcher) {
    std::vector<Value> params;
    const std::string sql = engineRowsQuery(view, params);
    Statement query(connection, sql);
    query.bindAll(params);
    std::vector<std::int64_t> rows;
    while (query.step()) {
        const std::int64_t rowid = query.columnInt(0);
        if (!matcher || matcher->matches(rowid)) rows.push_back(rowid);
    }
    return rows;
}

}  // namespace

std::string engineRowsQuery(const ViewQuery& view, std::vector<Value>& params) {
    std::string sql = "SELECT rowid FROM " + view.quotedTable;
    if (!view.filter.empty()) {
        sql += " WHERE ";
        view.filter.compile(view.columns, sql, params);
    }
    return sql + " ORDER BY " + view.sort.orderBy();
}

std::vector<std::int64_t> EngineRows::select(Connection& connection, const ViewQuery& view) {
    return selectRows(connection, view, nullptr);
}

std::vector<std::int64_t> IndexedRows::select(Connection& connection, const ViewQuery& view) {
    Filter sqlPart = view.filter;
    Filter textPart;
    if (index_.covers(sqlPart)) {
        textPart = sqlPart;
        sqlPart = Filter();
    } else if (sqlPart.kind() == Filter::Kind::AllOf) {
        std::vector<Filter> engine, text;
        for (const Filter& p : sqlPart.parts()) (index_.covers(p) ? text : engine).push_back(p);
        sqlPart = Filter::allOf(std::move(engine));
        textPart = Filter::allOf(std::move(text));
    }
    if (textPart.empty()) {
        // A whole table in the order kept is read from memory once the index
        // has been read anyway; it is not read for this.
        if (view.filter.empty() && index_.readyIfRead())
            if (std::optional<std::vector<std::int64_t>> rows =
                    index_.matchingInOrder(view.filter, view.sort))
                return std::move(*rows);
        return selectRows(connection, view, nullptr);
    }
    {
        // Taken at once, so that a reading the check starts waits from its
        // beginning; while the engine answers in the index's stead, the
        // index's reading waits.
        SearchIndex::EngineTurn engineTurn(index_);
        if (!index_.readyOrStartReading()) return selectRows(connection, view, nullptr);
    }
    if (sqlPart.empty())
        if (std::optional<std::vector<std::int64_t>> rows =
                index_.matchingInOrder(textPart, view.sort))
            return std::move(*rows);
    SearchIndex::Matcher matcher = index_.matcher(textPart, sqlPart.empty());
    return selectRows(connection, {view.quotedTable, view.columns, sqlPart, view.sort}, &matcher);
}

}  // namespace store
