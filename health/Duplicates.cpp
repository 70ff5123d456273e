#include "health/Duplicates.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "health/AddressKey.h"
#include "health/GroupNames.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SiteChanges.h"
#include "store/SiteRows.h"
#include "store/Transaction.h"

namespace health {

namespace {

// Sites read between two reports.
constexpr std::int64_t kStep = 1000;

// Without a line break find_first_of gives npos, and substr then returns the whole text.
std::string firstLine(std::string_view notes) {
    return std::string(notes.substr(0, notes.find_first_of("\r\n")));
}

// The site's group and the name it stands for.
void setGroup(ListedSite& site, const store::SiteRows& row, const GroupNames& groups) {
    site.group = row.group();
    if (site.group) site.groupName = groups.nameOf(*site.group);
}

// Reads the sites with these rowids, in the order given.
std::vector<ListedSite> readSites(store::Connection& connection,
                                  const std::vector<std::int64_t>& rowids,
                                  const GroupNames& groups) {
    // One reader serves all the rowids: it is restarted with each and must be stepped before its
    // fields are read.
    store::SiteRows row = store::SiteRows::byRowid(
        connection, {.name = true, .address = true, .notes = true, .group = true});
    std::vector<ListedSite> sites;
    sites.reserve(rowids.size());
    for (const std::int64_t rowid : rowids) {
        row.restart(rowid);
        // A rowid that no longer has a row is skipped, so the result can be shorter than the list
        // asked for.
        if (row.step()) {
            ListedSite s;
            s.rowid = rowid;
            s.name = row.name();
            s.address = row.address();
            s.notesLine = firstLine(row.notes());
            setGroup(s, row, groups);
            sites.push_back(std::move(s));
        }
    }
    return sites;
}

}  // namespace

std::vector<std::vector<ListedSite>> findDuplicates(store::Connection& connection,
                                                    const store::Progress& progress) {
    // One pass over the addresses only; the other fields are read for the
    // few sites found twice.
    std::unordered_map<std::string, std::size_t> setOfKey;
    std::vector<std::vector<std::int64_t>> sets;
    {
        store::ProgressMeter meter(progress, progress ? store::siteCount(connection) : 0, kStep);
        store::SiteRows all = store::SiteRows::all(connection, {.address = true});
        for (std::int64_t n = 1; all.step(); ++n) {
            meter.update(n);
            std::string key = addressKey(all.address());
            if (key.empty()) continue;
            const auto [it, added] = setOfKey.try_emplace(std::move(key), sets.size());
            if (added) sets.emplace_back();
            sets[it->second].push_back(all.rowid());
        }
    }
    // Read in the file's order, which keeps the page cache warm: far faster
    // on a large file than set by set.
    std::vector<std::int64_t> twice;
    for (const auto& rowids : sets)
        if (rowids.size() >= 2) twice.insert(twice.end(), rowids.begin(), rowids.end());
    std::sort(twice.begin(), twice.end());
    std::unordered_map<std::int64_t, ListedSite> read;
    for (ListedSite& s : readSites(connection, twice, GroupNames(connection)))
        read.emplace(s.rowid, std::move(s));
    std::vector<std::vector<ListedSite>> found;
    for (const auto& rowids : sets) {
        if (rowids.size() < 2) continue;
        std::vector<ListedSite> sites;
        for (const std::int64_t rowid : rowids)
            if (auto it = read.find(rowid); it != read.end())
                sites.push_back(std::move(it->second));
        if (sites.size() >= 2) found.push_back(std::move(sites));
    }
    return found;
}

std::vector<ListedSite> sitesWithAddress(store::Connection& connection, const std::string& address,
                                         std::int64_t exceptRowid) {
    const std::string key = addressKey(address);
    // Blank addresses share the empty key, so without this return they would all match each other.
    if (key.empty()) return {};
    std::vector<std::int64_t> rowids;
    store::SiteRows all = store::SiteRows::allExcept(connection, {.address = true}, exceptRowid);
    while (all.step())
        if (addressKey(all.address()) == key) rowids.push_back(all.rowid());
    // Spares loading the group names when nothing matched.
    if (rowids.empty()) return {};
    return readSites(connection, rowids, GroupNames(connection));
}

std::vector<ListedSite> allSites(store::Connection& connection, const store::Progress& progress) {
    const GroupNames groups(connection);
    std::vector<ListedSite> sites;
    store::ProgressMeter meter(progress, progress ? store::siteCount(connection) : 0, kStep);
    store::SiteRows rows =
        store::SiteRows::all(connection, {.name = true, .address = true, .group = true});
    for (std::int64_t n = 1; rows.step(); ++n) {
        meter.update(n);
        ListedSite s;
        s.rowid = rows.rowid();
        s.name = rows.name();
        s.address = rows.address();
        setGroup(s, rows, groups);
        sites.push_back(std::move(s));
    }
    return sites;
}

StoredGroup groupOfSite(store::Connection& connection, std::int64_t rowid) {
    store::SiteRows row = store::SiteRows::byRowid(connection, {.group = true});
    row.restart(rowid);
    StoredGroup found;
    // The default result says "not stored", which callers can tell from a stored site whose group
    // is empty.
    if (!row.step()) return found;
    found.stored = true;
    found.group = row.group();
    return found;
}

namespace {

// A few sites chosen by the user: one statement each, all in one transaction.
template <typename Change>
int changeEach(store::Connection& connection, const std::vector<std::int64_t>& rowids,
               const Change& change) {
    // An exception from one change leaves before commit() is reached, so the count is returned
    // only after the whole list went through.
    store::Transaction transaction(connection);
    int changed = 0;
    for (const std::int64_t rowid : rowids) changed += change(rowid);
    transaction.commit();
    return changed;
}

}  // namespace

int deleteSites(store::Connection& connection, const std::vector<std::int64_t>& rowids) {
    return changeEach(connection, rowids,
                      [&](std::int64_t rowid) { return store::deleteSite(connection, rowid); });
}

int moveSites(store::Connection& connection, const std::vector<std::int64_t>& rowids,
              long long group) {
    return changeEach(connection, rowids, [&](std::int64_t rowid) {
        return store::moveSite(connection, rowid, group);
    });
}

}  // namespace health
