#include "health/LinkResults.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Transaction.h"

namespace health {

namespace {

constexpr const char* kTable = "链接检查";

std::string table() { return store::quoteIdentifier(kTable); }

LinkState stateOf(long long code) {
    return code >= 0 && code <= static_cast<long long>(LinkState::NotChecked)
               ? static_cast<LinkState>(code)
               : LinkState::NotChecked;
}

}  // namespace

std::unordered_map<std::int64_t, StoredLinkResult> loadLinkResults(store::Connection& connection) {
    std::unordered_map<std::int64_t, StoredLinkResult> out;
    if (connection.columns(kTable).empty()) return out;
    store::Statement rows(
        connection, "SELECT 网站, 网址, 结果, 状态码, 最终网址, 说明, 检查时间 FROM " + table());
    while (rows.step()) {
        StoredLinkResult r;
        r.address = rows.text(1);
        r.state = stateOf(rows.columnInt(2));
        r.status = static_cast<int>(rows.columnInt(3));
        r.finalAddress = rows.text(4);
        r.detail = rows.text(5);
        r.checkedAt = rows.text(6);
        out.emplace(rows.columnInt(0), std::move(r));
    }
    return out;
}

void saveLinkResults(store::Connection& connection, const std::vector<LinkResult>& results,
                     const std::vector<bool>& checked, const std::string& checkedAt) {
    store::Transaction transaction(connection);
    connection.execute("CREATE TABLE IF NOT EXISTS " + table() +
                       " (网站 INTEGER PRIMARY KEY, 网址 TEXT, 结果 INTEGER, 状态码 INTEGER, "
                       "最终网址 TEXT, 说明 TEXT, 检查时间 TEXT)");
    store::Statement keep(connection, "INSERT OR REPLACE INTO " + table() +
                                          " (网站, 网址, 结果, 状态码, 最终网址, 说明, 检查时间) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i >= checked.size() || !checked[i]) continue;
        const LinkResult& r = results[i];
        keep.bindAll({store::Value(static_cast<long long>(r.rowid)), store::Value(r.address),
                      store::Value(static_cast<long long>(r.state)), store::Value(r.status),
                      store::Value(r.finalAddress), store::Value(r.detail),
                      store::Value(checkedAt)});
        keep.step();
        keep.reset();
    }
    connection.execute("DELETE FROM " + table() + " WHERE 网站 NOT IN (SELECT rowid FROM " +
                       store::quoteIdentifier(store::names::kSites) + ")");
    transaction.commit();
}

}  // namespace health
