#pragma once

#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/Statement.h"

namespace bench {

// Drops the triggers that keep a data file's history for syncing, so that
// what follows runs as it did before there was a history: the cost of
// keeping it, measured on the same file. The next opening makes them again.
inline void dropHistoryTriggers(store::Connection& c) {
    std::vector<std::string> triggers;
    {
        store::Statement s(c,
                           "SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                           "name LIKE '同步\\_%' ESCAPE '\\'");
        while (s.step()) triggers.emplace_back(s.text(0));
    }
    for (const std::string& t : triggers) c.execute("DROP TRIGGER \"" + t + "\"");
}

}  // namespace bench
