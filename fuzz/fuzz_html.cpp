// Reads a bookmark file whole and in pieces of a few bytes (their size taken
// from the first byte); both must give the same links or the same error.
#include <string>

#include "exchange/BookmarkHtmlReader.h"
#include "fuzz/FuzzOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = fuzz::pieceSize(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::expectSame(
        fuzz::outcome([&] { return exchange::BookmarkHtmlReader().readBytes(bytes, "f.html"); }),
        fuzz::outcome(
            [&] { return exchange::BookmarkHtmlReader({}, piece).readBytes(bytes, "f.html"); }));
    return 0;
}
