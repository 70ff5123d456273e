#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Progress.h"

namespace store {
class Connection;
}

namespace health {

// One site as the lists of duplicates show it.
struct ListedSite {
    std::int64_t rowid = 0;
    std::string name;
    std::optional<long long> group;  // the site's 分组; none when it has none
    std::string groupName;           // empty when no group has that id
    std::string address;
    std::string notesLine;  // the first line of the notes
};

// Sites whose addresses have the same key (health::addressKey), across all
// groups: sets of two or more, each in stored order, the sets in the order
// of their first site. Sites without an address are in none. Reports the
// sites read; a cancel through it throws store::Cancelled.
std::vector<std::vector<ListedSite>> findDuplicates(store::Connection& connection,
                                                    const store::Progress& progress = {});

// The sites other than the one with this rowid whose address has the same
// key as the given address, in stored order; none for an empty address.
std::vector<ListedSite> sitesWithAddress(store::Connection& connection, const std::string& address,
                                         std::int64_t exceptRowid);

// Every site's name, address, group and group name (no notes), in rowid
// order; reports as findDuplicates.
std::vector<ListedSite> allSites(store::Connection& connection,
                                 const store::Progress& progress = {});

// Whether the site is stored, and its group if it has one.
struct StoredGroup {
    bool stored = false;
    std::optional<long long> group;
};
StoredGroup groupOfSite(store::Connection& connection, std::int64_t rowid);

// Deletes the sites, or moves them into the group with this id, in one
// transaction; returns how many were changed (a site already deleted
// elsewhere is left out).
int deleteSites(store::Connection& connection, const std::vector<std::int64_t>& rowids);
int moveSites(store::Connection& connection, const std::vector<std::int64_t>& rowids,
              long long group);

}  // namespace health
