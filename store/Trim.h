#pragma once

#include <string>

#include "platform/AsciiText.h"

namespace store {

// The text without the given blank characters at either end.
inline std::string trimmed(const std::string& s, const char* blanks = " \t") {
    return std::string(platform::trimmed(s, blanks));
}

}  // namespace store
