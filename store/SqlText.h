#pragma once

#include <string>

namespace store {

// The text between two quote characters, each quote inside it doubled: the
// quoting of SQL names ("), SQL text ('), filter texts and connection-string
// values alike.
inline std::string quoted(const std::string& text, char quote) {
    std::string out(1, quote);
    for (const char c : text) {
        if (c == quote) out += quote;
        out += c;
    }
    return out + quote;
}

// A table or column name quoted for SQL text; the names come from the data
// file's own schema, never from the user.
inline std::string quoteIdentifier(const std::string& name) { return quoted(name, '"'); }

}  // namespace store
