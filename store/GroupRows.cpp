/*
 * Reads and appends rows of the groups table, taking table and column names from the schema
 * constants and ordering by rowid so that the list comes back in the order it was stored.
 */
#include "store/GroupRows.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Value.h"

namespace store {

std::vector<GroupRow> readGroupRows(Connection& connection) {
    Statement rows(connection, "SELECT " + quoteIdentifier(names::kGroupId) + ", " +
                                   quoteIdentifier(names::kGroupName) + " FROM " +
                                   quoteIdentifier(names::kGroups) + " ORDER BY rowid");
    std::vector<GroupRow> out;
    while (rows.step()) {
        GroupRow row;
        // A null id stays an empty optional, which keeps it apart from a group whose id is 0.
        if (!rows.isNull(0)) row.id = rows.columnInt(0);
        row.name = rows.text(1);
        out.push_back(std::move(row));
    }
    return out;
}

void addGroupRow(Connection& connection, long long id, const std::string& name) {
    connection.execute("INSERT INTO " + quoteIdentifier(names::kGroups) + " (" +
                           quoteIdentifier(names::kGroupId) + ", " +
                           quoteIdentifier(names::kGroupName) + ") VALUES (?, ?)",
                       {Value(id), Value(name)});
}

}  // namespace store
