#pragma once

#include <string>

#include "store/Filter.h"
#include "store/Value.h"

namespace store {

class Query;
class SearchIndex;

// The combined search within one group marks its matches in the sites table:
// every set mark is cleared, then the sites of the group whose name, address
// or notes contain the text (literally, ASCII case-insensitive, or also as
// typed) are marked. The search index of the sites finds them when it is
// ready; the engine otherwise.
void markMatches(Query& query, const Value& group, const std::string& text,
                 SearchIndex* index = nullptr,
                 Filter::Matching matching = Filter::Matching::Literal);

}  // namespace store
