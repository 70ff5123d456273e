// Reads a Firefox backup whose JSON is the input, put into a valid mozLz40
// container as Firefox writes it, so that every input reaches the JSON.
#include <lz4.h>

#include <cstdint>
#include <string>

#include "exchange/FirefoxBackupReader.h"
#include "fuzz/FuzzOutcome.h"

namespace {

std::string container(const char* json, std::size_t size) {
    std::string out("mozLz40\0", 8);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
    std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(size))), '\0');
    const int n = LZ4_compress_default(json, block.data(), static_cast<int>(size),
                                       static_cast<int>(block.size()));
    return out + block.substr(0, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string bytes = container(reinterpret_cast<const char*>(data), size);
    fuzz::outcome([&] { return exchange::FirefoxBackupReader().readBytes(bytes, "b.jsonlz4"); });
    return 0;
}
