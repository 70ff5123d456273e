/*
 * Builds SELECTs over the sites table that fetch the rowid and the wanted fields, and notes the
 * result column of each so that the accessors can find it. The factories differ in the condition
 * and order they append; those with a parameter get its value through restart().
 */
#include "store/SiteRows.h"

#include <string>

#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Value.h"

namespace store {

namespace {

// The statement's text, numbering the columns of the fields read as it goes.
std::string selectText(SiteFields fields, const std::string& rest, int& name, int& address,
                       int& notes, int& group) {
    // The rowid is column 0, so the fields count from 1. With address and group wanted, address
    // becomes 1 and group 2, while name and notes stay -1 and their accessors throw.
    std::string sql = "SELECT rowid";
    int next = 1;
    const auto add = [&](bool wanted, const char* field, int& index) {
        if (!wanted) return;
        sql += ", " + quoteIdentifier(field);
        index = next++;
    };
    add(fields.name, names::kSiteName, name);
    add(fields.address, names::kAddress, address);
    add(fields.notes, names::kNotes, notes);
    add(fields.group, names::kSiteGroup, group);
    return sql + " FROM " + quoteIdentifier(names::kSites) + rest;
}

}  // namespace

SiteRows::SiteRows(Connection& connection, SiteFields fields, const std::string& rest)
    : statement_(connection, selectText(fields, rest, name_, address_, notes_, group_)) {}

SiteRows SiteRows::all(Connection& connection, SiteFields fields) {
    return SiteRows(connection, fields, " ORDER BY rowid");
}

SiteRows SiteRows::allExcept(Connection& connection, SiteFields fields, std::int64_t rowid) {
    SiteRows rows(connection, fields, " WHERE rowid <> ? ORDER BY rowid");
    rows.restart(rowid);
    return rows;
}

// Until restart() binds a rowid the parameter is null, which equals nothing, so step() finds no
// row.
SiteRows SiteRows::byRowid(Connection& connection, SiteFields fields) {
    return SiteRows(connection, fields, " WHERE rowid = ?");
}

SiteRows SiteRows::inGroup(Connection& connection, SiteFields fields) {
    return SiteRows(connection, fields, " WHERE " + quoteIdentifier(names::kSiteGroup) + " = ?");
}

void SiteRows::restart(long long value) {
    statement_.reset();
    statement_.bind(1, Value(value));
}

}  // namespace store
