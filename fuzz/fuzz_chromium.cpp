// Reads a Chromium bookmarks file from the bytes of the input, converted to
// UTF-8 whole and in pieces of a few bytes (their size taken from the first
// byte); both must give the same text.
#include <string>

#include "exchange/ChromiumBookmarksReader.h"
#include "exchange/JsonFile.h"
#include "fuzz/FuzzOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = fuzz::pieceSize(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text = exchange::JsonFile::utf8Text(bytes);
    fuzz::expectSame(text, exchange::JsonFile::utf8Text(bytes, piece));
    fuzz::outcome([&] { return exchange::ChromiumBookmarksReader().readText(text, "Bookmarks"); });
    return 0;
}
