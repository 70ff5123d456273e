/*
 * Holds the groups of a data file in memory. The constructor reads the rows once and fills a list,
 * two maps and a set of taken ids, from which lookups are answered. Adding a group writes its row
 * to the file first and then brings all four up to date, so later lookups find it.
 */
#include "exchange/GroupList.h"

#include <stdexcept>

#include "store/GroupRows.h"
#include "store/Schema.h"

namespace exchange {

GroupList::GroupList(store::Connection& connection) : connection_(connection) {
    for (store::GroupRow& row : store::readGroupRows(connection)) {
        // Ids outside 0..255 can still be looked up, but take nothing from the free ids.
        if (row.id && *row.id >= 0 && *row.id < static_cast<long long>(kIds))
            used_.set(static_cast<std::size_t>(*row.id));
        if (row.name == store::names::kAllGroups) {
            if (row.id && !allId_) allId_ = row.id;
            continue;
        }
        // A row without an id can hold no site.
        if (!row.id) continue;
        // emplace keeps the earlier entry, so a repeated name or id leads to its first row.
        byName_.emplace(row.name, *row.id);
        byId_.emplace(*row.id, groups_.size());
        groups_.push_back({*row.id, std::move(row.name)});
    }
}

std::optional<long long> GroupList::idOf(const std::string& name) const {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::size_t> GroupList::indexOf(long long id) const {
    const auto it = byId_.find(id);
    if (it == byId_.end()) return std::nullopt;
    return it->second;
}

long long GroupList::add(const std::string& name) {
    std::size_t id = 0;
    while (id < kIds && used_.test(id)) ++id;
    if (id == kIds) throw std::logic_error("no free group id");
    const auto signedId = static_cast<long long>(id);
    store::addGroupRow(connection_, signedId, name);
    used_.set(id);
    byName_.emplace(name, signedId);
    byId_.emplace(signedId, groups_.size());
    groups_.push_back({signedId, name});
    return signedId;
}

}  // namespace exchange
