#pragma once

#include <string>

namespace store {

// A table or column name quoted for SQL text; the names come from the data
// file's own schema, never from the user.
inline std::string quoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace store
