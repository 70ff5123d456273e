/*
 * Turns a password and key into a fixed-length digest; the key must hold 21 bytes so that even an
 * empty password leaves S[21] to read when i is 20.
 */
#include "store/Digest.h"

#include "store/StoreError.h"

namespace store {

std::string jiami(std::string_view password, std::string_view key, std::string_view alphabet) {
    if (key.size() < 21 || alphabet.size() != 62) throw StoreError("密码摘要的密钥或字母表无效");
    const std::string s = std::string(password) + std::string(key);
    const auto at = [&s](size_t oneBased) { return static_cast<unsigned char>(s[oneBased - 1]); };
    std::string d;
    for (size_t i = 1; i <= 20; ++i) {
        // Three bytes 'a' give 97 * 3 = 291, and 291 % 62 = 43.
        const unsigned v = at(i) + at(i + 1) + at(21 - i);
        d += alphabet[v % 62];
    }
    return d;
}

}  // namespace store
