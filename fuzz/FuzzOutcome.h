#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "exchange/BookmarkList.h"
#include "exchange/ExchangeError.h"

// What the harnesses share: a reader's outcome as text, so that two ways of
// reading the same input can be compared, and a stop that libFuzzer reports
// as a finding when they differ.
namespace fuzz {

// The links read ("folder / path | name | address | notes" a line), or the
// message of the error the reader refused the input with. Any other
// exception escapes and is a finding.
inline std::string outcome(const std::function<exchange::BookmarkList()>& read) {
    try {
        const exchange::BookmarkList list = read();
        std::string out = std::to_string(list.unreadable()) + " unreadable\n";
        for (const exchange::Bookmark& b : list.bookmarks()) {
            for (const std::string& part : list.folderPath(b.folder)) out += part + " / ";
            out += "| " + b.name + " | " + b.address + " | " + b.notes + "\n";
        }
        return out;
    } catch (const exchange::ExchangeError& e) {
        return std::string("error: ") + e.what();
    }
}

inline void expectSame(const std::string& whole, const std::string& pieces) {
    if (whole == pieces) return;
    std::fprintf(stderr, "read whole:\n%s\nread in pieces:\n%s\n", whole.c_str(), pieces.c_str());
    std::abort();
}

// A small piece size taken from the first byte of the input, which the
// rest follows.
inline std::size_t pieceSize(const unsigned char* data, std::size_t size) {
    return size == 0 ? 1 : 1 + data[0] % 16;
}

}  // namespace fuzz
