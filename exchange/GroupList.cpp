#include "exchange/GroupList.h"

#include <stdexcept>

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"

namespace exchange {

namespace names = store::names;

GroupList::GroupList(store::Connection& connection) : connection_(connection) {
    store::Statement rows(
        connection, std::string("SELECT ") + names::kGroupId + ", " + names::kGroupName + " FROM " +
                        store::quoteIdentifier(names::kGroups) + " ORDER BY rowid");
    while (rows.step()) {
        const bool hasId = !rows.isNull(0);
        const long long id = rows.columnInt(0);
        std::string name(rows.text(1));
        if (hasId && id >= 0 && id < static_cast<long long>(kIds))
            used_.set(static_cast<std::size_t>(id));
        if (name == store::names::kAllGroups) {
            if (hasId && !allId_) allId_ = id;
            continue;
        }
        // A row without an id can hold no site.
        if (!hasId) continue;
        byName_.emplace(name, id);
        byId_.emplace(id, groups_.size());
        groups_.push_back({id, std::move(name)});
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
    store::Statement insert(
        connection_, std::string("INSERT INTO ") + store::quoteIdentifier(names::kGroups) + " (" +
                         names::kGroupId + ", " + names::kGroupName + ") VALUES (?, ?)");
    insert.bind(1, store::Value(static_cast<long long>(id)));
    insert.bind(2, store::Value(name));
    insert.step();
    used_.set(id);
    const auto signedId = static_cast<long long>(id);
    byName_.emplace(name, signedId);
    byId_.emplace(signedId, groups_.size());
    groups_.push_back({signedId, name});
    return signedId;
}

}  // namespace exchange
