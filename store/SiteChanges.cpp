/*
 * Changes single rows of the sites table, each with one UPDATE or DELETE addressed by rowid. The
 * two text replacements also compare the old texts in the WHERE clause, so check and write are one
 * statement and a row changed in between is left alone; deleting and moving make no such check.
 */
#include "store/SiteChanges.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Value.h"

namespace store {

namespace {

std::string sitesTable() { return quoteIdentifier(names::kSites); }

Value rowidValue(std::int64_t rowid) { return Value(static_cast<long long>(rowid)); }

}  // namespace

// A null address equals nothing in SQL, so such a row is never changed here and the result is
// false.
bool replaceAddress(Connection& connection, std::int64_t rowid, const std::string& from,
                    const std::string& to) {
    const std::string address = quoteIdentifier(names::kAddress);
    return connection.execute("UPDATE " + sitesTable() + " SET " + address +
                                  " = ? WHERE rowid = ? AND " + address + " = ?",
                              {Value(to), rowidValue(rowid), Value(from)}) > 0;
}

// All three old texts must match, or none is written. Through coalesce a null field counts as
// empty: a row with null notes matches a from.notes of "".
bool replaceSiteText(Connection& connection, std::int64_t rowid, const SiteText& from,
                     const SiteText& to) {
    const std::string name = quoteIdentifier(names::kSiteName);
    const std::string address = quoteIdentifier(names::kAddress);
    const std::string notes = quoteIdentifier(names::kNotes);
    return connection.execute(
               "UPDATE " + sitesTable() + " SET " + name + " = ?, " + address + " = ?, " + notes +
                   " = ? WHERE rowid = ? AND coalesce(" + name + ", '') = ? AND coalesce(" +
                   address + ", '') = ? AND coalesce(" + notes + ", '') = ?",
               {Value(to.name), Value(to.address), Value(to.notes), rowidValue(rowid),
                Value(from.name), Value(from.address), Value(from.notes)}) == 1;
}

int deleteSite(Connection& connection, std::int64_t rowid) {
    return connection.execute("DELETE FROM " + sitesTable() + " WHERE rowid = ?",
                              {rowidValue(rowid)});
}

// The old group is not compared, so the last move wins; 0 means no row has this rowid.
int moveSite(Connection& connection, std::int64_t rowid, long long group) {
    return connection.execute("UPDATE " + sitesTable() + " SET " +
                                  quoteIdentifier(names::kSiteGroup) + " = ? WHERE rowid = ?",
                              {Value(group), rowidValue(rowid)});
}

}  // namespace store
