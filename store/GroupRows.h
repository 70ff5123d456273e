#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {

class Connection;

// A row of the groups table: its id (fz, not unique, possibly null) and its name.
struct GroupRow {
    std::optional<long long> id;
    std::string name;
};

// Every row of the groups table, in stored order, 全部 included.
std::vector<GroupRow> readGroupRows(Connection& connection);

// Adds a group as the last row of the list.
void addGroupRow(Connection& connection, long long id, const std::string& name);

}  // namespace store
