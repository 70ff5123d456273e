#include "health/Duplicates.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "health/AddressKey.h"
#include "health/GroupNames.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Transaction.h"

namespace health {

namespace names = store::names;

namespace {

std::string sitesTable() { return store::quoteIdentifier(names::kSites); }

std::string firstLine(std::string_view notes) {
    return std::string(notes.substr(0, notes.find_first_of("\r\n")));
}

// Reads the sites with these rowids, in the order given.
std::vector<ListedSite> readSites(store::Connection& connection,
                                  const std::vector<std::int64_t>& rowids,
                                  const GroupNames& groups) {
    store::Statement row(connection, std::string("SELECT ") + names::kSiteName + ", " +
                                         names::kAddress + ", " + names::kNotes + ", " +
                                         names::kSiteGroup + " FROM " + sitesTable() +
                                         " WHERE rowid = ?");
    std::vector<ListedSite> sites;
    sites.reserve(rowids.size());
    for (const std::int64_t rowid : rowids) {
        row.bind(1, store::Value(static_cast<long long>(rowid)));
        if (row.step()) {
            ListedSite s;
            s.rowid = rowid;
            s.name = row.text(0);
            s.address = row.text(1);
            s.notesLine = firstLine(row.text(2));
            if (!row.isNull(3)) {
                s.group = row.columnInt(3);
                s.groupName = groups.nameOf(*s.group);
            }
            sites.push_back(std::move(s));
        }
        row.reset();
    }
    return sites;
}

}  // namespace

std::vector<std::vector<ListedSite>> findDuplicates(store::Connection& connection) {
    // One pass over the addresses only; the other fields are read for the
    // few sites found twice.
    std::unordered_map<std::string, std::size_t> setOfKey;
    std::vector<std::vector<std::int64_t>> sets;
    {
        store::Statement all(connection, std::string("SELECT rowid, ") + names::kAddress +
                                             " FROM " + sitesTable() + " ORDER BY rowid");
        while (all.step()) {
            std::string key = addressKey(all.text(1));
            if (key.empty()) continue;
            const auto [it, added] = setOfKey.try_emplace(std::move(key), sets.size());
            if (added) sets.emplace_back();
            sets[it->second].push_back(all.columnInt(0));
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
            if (auto it = read.find(rowid); it != read.end()) sites.push_back(std::move(it->second));
        if (sites.size() >= 2) found.push_back(std::move(sites));
    }
    return found;
}

std::vector<ListedSite> sitesWithAddress(store::Connection& connection, const std::string& address,
                                         std::int64_t exceptRowid) {
    const std::string key = addressKey(address);
    if (key.empty()) return {};
    std::vector<std::int64_t> rowids;
    store::Statement all(connection, std::string("SELECT rowid, ") + names::kAddress + " FROM " +
                                         sitesTable() + " WHERE rowid <> ? ORDER BY rowid");
    all.bind(1, store::Value(static_cast<long long>(exceptRowid)));
    while (all.step())
        if (addressKey(all.text(1)) == key) rowids.push_back(all.columnInt(0));
    if (rowids.empty()) return {};
    return readSites(connection, rowids, GroupNames(connection));
}

std::vector<ListedSite> allSites(store::Connection& connection) {
    const GroupNames groups(connection);
    std::vector<ListedSite> sites;
    store::Statement rows(connection, std::string("SELECT rowid, ") + names::kSiteName + ", " +
                                          names::kAddress + ", " + names::kSiteGroup + " FROM " +
                                          sitesTable() + " ORDER BY rowid");
    while (rows.step()) {
        ListedSite s;
        s.rowid = rows.columnInt(0);
        s.name = rows.text(1);
        s.address = rows.text(2);
        if (!rows.isNull(3)) {
            s.group = rows.columnInt(3);
            s.groupName = groups.nameOf(*s.group);
        }
        sites.push_back(std::move(s));
    }
    return sites;
}

StoredGroup groupOfSite(store::Connection& connection, std::int64_t rowid) {
    store::Statement row(connection,
                         std::string("SELECT ") + names::kSiteGroup + " FROM " + sitesTable() +
                             " WHERE rowid = ?");
    row.bind(1, store::Value(static_cast<long long>(rowid)));
    StoredGroup found;
    if (!row.step()) return found;
    found.stored = true;
    if (!row.isNull(0)) found.group = row.columnInt(0);
    return found;
}

bool replaceAddress(store::Connection& connection, std::int64_t rowid, const std::string& from,
                    const std::string& to) {
    return connection.execute("UPDATE " + sitesTable() + " SET " + names::kAddress +
                                  " = ? WHERE rowid = ? AND " + names::kAddress + " = ?",
                              {store::Value(to), store::Value(static_cast<long long>(rowid)),
                               store::Value(from)}) > 0;
}

namespace {

// A few sites chosen by the user: one statement each, all in one transaction.
int changeEach(store::Connection& connection, const std::string& sql,
               const std::vector<std::int64_t>& rowids, const std::optional<long long>& group) {
    store::Transaction transaction(connection);
    int changed = 0;
    for (const std::int64_t rowid : rowids) {
        std::vector<store::Value> params;
        if (group) params.emplace_back(*group);
        params.emplace_back(static_cast<long long>(rowid));
        changed += connection.execute(sql, params);
    }
    transaction.commit();
    return changed;
}

}  // namespace

int deleteSites(store::Connection& connection, const std::vector<std::int64_t>& rowids) {
    return changeEach(connection, "DELETE FROM " + sitesTable() + " WHERE rowid = ?", rowids,
                      std::nullopt);
}

int moveSites(store::Connection& connection, const std::vector<std::int64_t>& rowids,
              long long group) {
    return changeEach(
        connection, "UPDATE " + sitesTable() + " SET " + names::kSiteGroup + " = ? WHERE rowid = ?",
        rowids, group);
}

}  // namespace health
