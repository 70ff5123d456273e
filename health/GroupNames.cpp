#include "health/GroupNames.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"

namespace health {

namespace names = store::names;

GroupNames::GroupNames(store::Connection& connection) {
    store::Statement rows(connection, std::string("SELECT ") + names::kGroupId + ", " +
                                          names::kGroupName + " FROM " +
                                          store::quoteIdentifier(names::kGroups) + " WHERE " +
                                          names::kGroupId + " IS NOT NULL ORDER BY rowid");
    while (rows.step()) names_.try_emplace(rows.columnInt(0), std::string(rows.text(1)));
}

std::string GroupNames::nameOf(long long id) const {
    const auto it = names_.find(id);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace health
