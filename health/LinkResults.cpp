/*
 * Converts link check results between the checker's form and the rows of the data file. Loading
 * keys each row by its site's rowid; saving hands on only the results whose checked flag is set,
 * all stamped with the caller's one time.
 */
#include "health/LinkResults.h"

#include "store/LinkCheckRows.h"

namespace health {

namespace {

// Relies on NotChecked being the highest value: 5 passes, while 7 or -1 reads as NotChecked
// instead of becoming a LinkState with no name.
LinkState stateOf(long long code) {
    return code >= 0 && code <= static_cast<long long>(LinkState::NotChecked)
               ? static_cast<LinkState>(code)
               : LinkState::NotChecked;
}

}  // namespace

std::unordered_map<std::int64_t, StoredLinkResult> loadLinkResults(store::Connection& connection) {
    std::unordered_map<std::int64_t, StoredLinkResult> out;
    for (store::LinkCheckRow& row : store::readLinkCheckRows(connection)) {
        StoredLinkResult r;
        r.address = std::move(row.address);
        r.state = stateOf(row.state);
        r.status = static_cast<int>(row.status);
        r.finalAddress = std::move(row.finalAddress);
        r.detail = std::move(row.detail);
        r.checkedAt = std::move(row.checkedAt);
        out.emplace(row.site, std::move(r));
    }
    return out;
}

void saveLinkResults(store::Connection& connection, const std::vector<LinkResult>& results,
                     const std::vector<bool>& checked, const std::string& checkedAt) {
    std::vector<store::LinkCheckRow> rows;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // A flag list shorter than the results counts as unchecked for the rest.
        if (i >= checked.size() || !checked[i]) continue;
        const LinkResult& r = results[i];
        rows.push_back({r.rowid, r.address, static_cast<long long>(r.state), r.status,
                        r.finalAddress, r.detail, checkedAt});
    }
    store::saveLinkCheckRows(connection, rows);
}

}  // namespace health
