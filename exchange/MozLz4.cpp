/*
 * Unpacks a Firefox container in one step: the header gives the exact output size, a buffer of
 * that size is made, and the LZ4 block must fill it completely.
 */
#include "exchange/MozLz4.h"

#include <lz4.h>

#include <climits>

#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"

namespace exchange {

namespace {

// The length is given because the magic ends in a NUL, which would otherwise be dropped.
constexpr std::string_view kMagic("mozLz40\0", 8);
constexpr std::size_t kHeaderSize = 12;

}  // namespace

bool MozLz4::isContainer(std::string_view bytes) { return bytes.starts_with(kMagic); }

std::string MozLz4::decompress(std::string_view bytes, const std::string& path,
                               std::int64_t maxSize) {
    const std::string damaged =
        "文件 " + path + " 不完整或已损坏: 压缩的内容无法解开, 文件可能正在被浏览器写入或被截断了";
    if (!isContainer(bytes) || bytes.size() < kHeaderSize) throw ExchangeError(damaged);
    std::uint32_t size = 0;
    // Goes from the highest byte down: 00 10 00 00 gives 0x1000, or 4096.
    for (int i = 3; i >= 0; --i)
        size = (size << 8) | static_cast<unsigned char>(bytes[8 + static_cast<std::size_t>(i)]);
    // Checked before the buffer is allocated; INT_MAX matters because LZ4 takes its sizes as int.
    if (size > maxSize || size > INT_MAX)
        throw ExchangeError(FileBytes::tooLarge(path, size, maxSize));
    const std::string_view block = bytes.substr(kHeaderSize);
    if (block.size() > INT_MAX) throw ExchangeError(damaged);
    std::string out(size, '\0');
    const int got = LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()),
                                        static_cast<int>(size));
    if (got < 0 || static_cast<std::uint32_t>(got) != size) throw ExchangeError(damaged);
    return out;
}

}  // namespace exchange
