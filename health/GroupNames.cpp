/*
 * Loads the group rows once into a map; rows without an id are skipped, and try_emplace keeps a
 * repeated id's first name.
 */
#include "health/GroupNames.h"

#include "store/GroupRows.h"

namespace health {

GroupNames::GroupNames(store::Connection& connection) {
    for (store::GroupRow& row : store::readGroupRows(connection))
        if (row.id) names_.try_emplace(*row.id, std::move(row.name));
}

std::string GroupNames::nameOf(long long id) const {
    const auto it = names_.find(id);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace health
