#pragma once

#include <string>
#include <string_view>

namespace store {

// The 20-character password digest: the password's bytes in the ANSI code
// page with the key appended; output character i comes from
// S[i] + S[i+1] + S[21-i] (1-based, unsigned bytes) modulo 62 in the alphabet.
// Only the first 21 bytes of password + key count.
std::string jiami(std::string_view passwordAnsiBytes, std::string_view key,
                  std::string_view alphabet);

}  // namespace store
