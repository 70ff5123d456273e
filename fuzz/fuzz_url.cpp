// Reads the address of an Internet shortcut (.url) file.
#include <string_view>

#include "exchange/FavoritesFolderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    exchange::FavoritesFolderReader::shortcutAddress(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
