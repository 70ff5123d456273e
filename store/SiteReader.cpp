/*
 * Looks up one site at a time by running the same compiled SELECT with a new rowid.
 */
#include "store/SiteReader.h"

#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Value.h"

namespace store {

SiteReader::SiteReader(Connection& connection)
    : statement_(connection, "SELECT " + quoteIdentifier(names::kSiteName) + ", " +
                                 quoteIdentifier(names::kAddress) + " FROM " +
                                 quoteIdentifier(names::kSites) + " WHERE rowid = ?") {}

std::optional<SiteReader::Site> SiteReader::read(std::int64_t rowid) {
    // A read that found a row leaves the statement in the middle of its run, and SQLite refuses to
    // bind until it is reset.
    statement_.reset();
    statement_.bind(1, Value(static_cast<long long>(rowid)));
    if (!statement_.step()) return std::nullopt;
    return Site{statement_.column(0).asText(), statement_.column(1).asText()};
}

}  // namespace store
