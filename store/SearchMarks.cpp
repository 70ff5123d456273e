#include "store/SearchMarks.h"

#include <algorithm>
#include <vector>

#include "store/Filter.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/SearchIndex.h"
#include "store/SqlText.h"
#include "store/Transaction.h"

namespace store {

void markMatches(Query& query, const Value& group, const std::string& text, SearchIndex* index,
                 Filter::Matching matching) {
    const std::string sites = quoteIdentifier(names::kSites);
    const std::string mark = quoteIdentifier(names::kMark);
    const std::string inGroup = " WHERE " + quoteIdentifier(names::kSiteGroup) + " = ?";
    // The old marks go and the new ones come in one commit: another program
    // never sees half of them, and a failure leaves the old ones as they were.
    Transaction transaction(query.connection());
    query.execute("UPDATE " + sites + " SET " + mark + " = 0 WHERE " + mark + " = 1");
    const std::vector<std::string> fields{names::kSiteName, names::kAddress, names::kNotes};
    std::vector<Filter> inField;
    inField.reserve(fields.size());
    for (const std::string& field : fields)
        inField.push_back(Filter::contains(field, text, matching));
    const Filter anyField = Filter::anyOf(std::move(inField));
    if (index && index->covers(anyField) && index->readyOrStartReading()) {
        // Only the records found are written, and the engine reads none.
        std::vector<std::int64_t> rows =
            query.rowids("SELECT rowid FROM " + sites + inGroup, {group});
        index->keepMatching(anyField, rows);
        // In batches well within the engine's limit on parameters.
        constexpr size_t kBatch = 500;
        for (size_t from = 0; from < rows.size(); from += kBatch) {
            const size_t to = std::min(rows.size(), from + kBatch);
            std::string marks;
            std::vector<Value> params;
            for (size_t i = from; i < to; ++i) {
                marks += marks.empty() ? "?" : ", ?";
                params.emplace_back(static_cast<long long>(rows[i]));
            }
            query.execute(
                "UPDATE " + sites + " SET " + mark + " = 1 WHERE rowid IN (" + marks + ")", params);
        }
        transaction.commit();
        return;
    }
    std::string sql = "UPDATE " + sites + " SET " + mark + " = 1" + inGroup + " AND ";
    std::vector<Value> params{group};
    anyField.compile(fields, sql, params);
    query.execute(sql, params);
    transaction.commit();
}

}  // namespace store
