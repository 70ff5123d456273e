#pragma once

#include <string>
#include <string_view>

#include "exchange/BookmarkList.h"
#include "store/Progress.h"

namespace exchange {

// Reads the bookmark file every browser exports and imports
// (<!DOCTYPE NETSCAPE-Bookmark-file-1>): folders are <H3> headings each
// followed by a nested <DL>, links are <DT><A HREF=...>, descriptions <DD>.
// It is as tolerant as browsers are of case, quoting, unclosed elements and
// references, and takes the character set from a byte-order mark or the
// file's META tag (else UTF-8 when valid, else GB18030).
//
// A link's name is its text (blanks trimmed before references are decoded,
// line breaks in it read as one space; an empty text takes the address), its
// address the HREF as written, its notes the <DD> text with its line breaks,
// followed by a line "标签: a, b" when the link has TAGS. A folder nested in
// another has the path of both. Links without an address are counted as
// unreadable.
class BookmarkHtmlReader {
  public:
    // Files are read, converted and parsed a piece of this size at a time, so
    // that what the reader holds is the links it found, not the file.
    static constexpr std::size_t kPieceSize = 4 * 1024 * 1024;

    explicit BookmarkHtmlReader(store::Progress progress = {}, std::size_t pieceSize = kPieceSize)
        : progress_(std::move(progress)), pieceSize_(pieceSize) {}

    // Throws ExchangeError naming the file when it cannot be read, is not a
    // bookmark file, is cut short or is too large; Cancelled when asked to stop.
    BookmarkList readFile(const std::string& path);
    // The same for the bytes of a file; path only names it in messages.
    BookmarkList readBytes(std::string bytes, const std::string& path);

    // Whether the start of a file looks like a bookmark file, so that a large
    // file of something else is turned away before it is read.
    static bool looksLikeBookmarks(std::string_view head);

  private:
    store::Progress progress_;
    std::size_t pieceSize_;
};

}  // namespace exchange
