#pragma once

#include <cstddef>
#include <string_view>

// Byte tests and changes of ASCII text that mean the same whatever the
// locale, for the formats the program reads (tags, schemes, settings lines),
// whose letters are ASCII and whose other bytes pass through untouched.
// Header only, without Qt, so that every library can use it.
namespace platform {

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text without the given blanks at either end. Each format has its own
// set of blanks (a line of a file holds no line break, a typed address may
// end in one), so the caller names them.
constexpr std::string_view trimmed(std::string_view s, std::string_view blanks) {
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace platform
