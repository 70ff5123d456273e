#pragma once

struct sqlite3;

namespace store {

// The engine's function finds_as_typed(text, typed): 1 when the text holds
// what was typed the way HanNeedle finds it, 0 when not, null when either
// is null; so that the engine's scans answer a search as typed exactly as
// the search index does.
inline constexpr const char* kFindsAsTypedFunction = "finds_as_typed";

// Adds the function to an open connection; every connection of the store has it.
void addFindsAsTyped(sqlite3* db);

}  // namespace store
