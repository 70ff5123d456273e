#pragma once

#include <string>

namespace store {

// The text without the given blank characters at either end.
inline std::string trimmed(const std::string& s, const char* blanks = " \t") {
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace store
