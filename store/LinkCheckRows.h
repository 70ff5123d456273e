#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace store {

class Connection;

// A row of the link checks' table: the last check of one site's address.
struct LinkCheckRow {
    std::int64_t site = 0;  // the site's rowid
    std::string address;    // the address checked
    long long state = 0;
    long long status = 0;
    std::string finalAddress;
    std::string detail;
    std::string checkedAt;
};

// Every row of the link checks' table; none when the table is not there yet.
std::vector<LinkCheckRow> readLinkCheckRows(Connection& connection);

// Makes the table when it is not there, replaces the rows of these sites and
// drops the rows of sites that are gone, in one transaction.
void saveLinkCheckRows(Connection& connection, const std::vector<LinkCheckRow>& rows);

}  // namespace store
