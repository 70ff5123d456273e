#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "health/LinkChecker.h"

namespace store {
class Connection;
}

namespace health {

// The result of the last check of a site's address, as the data file keeps it.
struct StoredLinkResult {
    std::string address;  // the address checked; a result for another address is stale
    LinkState state = LinkState::NotChecked;
    int status = 0;
    std::string finalAddress;
    std::string detail;
    std::string checkedAt;  // local time, "yyyy-MM-dd HH:mm"
};

// The results of link checks live in a table of their own, 链接检查, one row
// per site (by the site's rowid), made the first time results are saved; the
// other tables are not touched.
std::unordered_map<std::int64_t, StoredLinkResult> loadLinkResults(store::Connection& connection);

// Keeps the results that came from a request (checked), replacing what was
// kept for those sites, in one transaction; drops the rows of sites that are
// gone.
void saveLinkResults(store::Connection& connection, const std::vector<LinkResult>& results,
                     const std::vector<bool>& checked, const std::string& checkedAt);

}  // namespace health
