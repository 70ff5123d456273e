/*
 * Adds rows to the sites table by running one compiled INSERT again for each site, with a reset
 * after the run to let go of the caller's texts.
 */
#include "store/SiteInserter.h"

#include <string>

#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Value.h"

namespace store {

namespace {

// The order of the fields fixes the parameter numbers 1 to 4 that add() binds; the mark is written
// as 0.
std::string insertText() {
    std::string fields;
    for (const char* field :
         {names::kSiteName, names::kAddress, names::kNotes, names::kSiteGroup, names::kMark})
        fields += (fields.empty() ? "" : ", ") + quoteIdentifier(field);
    return "INSERT INTO " + quoteIdentifier(names::kSites) + " (" + fields +
           ") VALUES (?, ?, ?, ?, 0)";
}

}  // namespace

SiteInserter::SiteInserter(Connection& connection) : statement_(connection, insertText()) {}

void SiteInserter::add(std::string_view name, std::string_view address, std::string_view notes,
                       long long group) {
    statement_.bindText(1, name);
    statement_.bindText(2, address);
    statement_.bindText(3, notes);
    statement_.bind(4, Value(group));
    statement_.step();
    statement_.reset();
}

}  // namespace store
