#include "store/SearchMarks.h"

#include "store/Filter.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/SqlText.h"

namespace store {

void markMatches(Query& query, const Value& group, const std::string& text) {
    const std::string sites = quoteIdentifier(names::kSites);
    const std::string mark = quoteIdentifier(names::kMark);
    query.execute("UPDATE " + sites + " SET " + mark + " = 0 WHERE " + mark + " = 1");
    const auto like = [](const char* field) {
        return quoteIdentifier(field) + " LIKE ? ESCAPE '\\'";
    };
    const Value pattern(Filter::likePattern(text));
    query.execute("UPDATE " + sites + " SET " + mark + " = 1 WHERE " +
                      quoteIdentifier(names::kSiteGroup) + " = ? AND (" + like(names::kSiteName) +
                      " OR " + like(names::kAddress) + " OR " + like(names::kNotes) + ")",
                  {group, pattern, pattern, pattern});
}

}  // namespace store
