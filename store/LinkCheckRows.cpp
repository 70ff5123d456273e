/*
 * Reads and saves link checks in a table that may not exist yet. One column list serves both the
 * SELECT and the INSERT, and values are read and bound by their position in it, so a new column
 * must be added to kColumns, to the indexed reads, to the ? marks and to bindAll together.
 */
#include "store/LinkCheckRows.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "store/Value.h"

namespace store {

namespace {

namespace links = names::links;

// The columns in the order of LinkCheckRow.
constexpr const char* kColumns[] = {links::kSite,     links::kAddress,      links::kState,
                                    links::kStatus,   links::kFinalAddress, links::kDetail,
                                    links::kCheckedAt};

std::string table() { return quoteIdentifier(links::kTable); }

std::string columnList() {
    std::string list;
    for (const char* column : kColumns)
        list += (list.empty() ? "" : ", ") + quoteIdentifier(column);
    return list;
}

}  // namespace

std::vector<LinkCheckRow> readLinkCheckRows(Connection& connection) {
    std::vector<LinkCheckRow> out;
    if (connection.columns(links::kTable).empty()) return out;
    Statement rows(connection, "SELECT " + columnList() + " FROM " + table());
    while (rows.step()) {
        LinkCheckRow r;
        r.site = rows.columnInt(0);
        r.address = rows.text(1);
        r.state = rows.columnInt(2);
        r.status = rows.columnInt(3);
        r.finalAddress = rows.text(4);
        r.detail = rows.text(5);
        r.checkedAt = rows.text(6);
        out.push_back(std::move(r));
    }
    return out;
}

void saveLinkCheckRows(Connection& connection, const std::vector<LinkCheckRow>& rows) {
    Transaction transaction(connection);
    createLinkChecksTable(connection);
    Statement keep(connection, "INSERT OR REPLACE INTO " + table() + " (" + columnList() +
                                   ") VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const LinkCheckRow& r : rows) {
        keep.bindAll({Value(static_cast<long long>(r.site)), Value(r.address), Value(r.state),
                      Value(r.status), Value(r.finalAddress), Value(r.detail), Value(r.checkedAt)});
        keep.step();
        // A stepped statement must be reset before values can be bound for the next row.
        keep.reset();
    }
    // Runs after the inserts, so it also drops a row just saved for a site deleted while its check
    // was under way, and it cleans up even when rows is empty. A rowid is never null, so NOT IN
    // works as expected.
    connection.execute("DELETE FROM " + table() + " WHERE " + quoteIdentifier(links::kSite) +
                       " NOT IN (SELECT rowid FROM " + quoteIdentifier(names::kSites) + ")");
    transaction.commit();
}

}  // namespace store
