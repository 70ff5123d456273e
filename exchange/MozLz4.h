#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace exchange {

// Firefox's "mozLz40" container: the 8-byte magic "mozLz40\0", the
// decompressed size as 4 bytes little-endian, then one LZ4 block.
class MozLz4 {
  public:
    static bool isContainer(std::string_view bytes);
    // The decompressed content. Throws ExchangeError naming the file when the
    // block is damaged or cut short, or larger than maxSize.
    static std::string decompress(std::string_view bytes, const std::string& path,
                                  std::int64_t maxSize);
};

}  // namespace exchange
