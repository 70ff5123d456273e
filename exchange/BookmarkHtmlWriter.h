#pragma once

#include <string>
#include <string_view>

namespace exchange {

// Writes the bookmark file format browsers import
// (<!DOCTYPE NETSCAPE-Bookmark-file-1>, UTF-8 with its META tag) into a
// text. Everything is escaped so that BookmarkHtmlReader gives back exactly
// the names, addresses and notes written: carriage returns, control
// characters and the blanks at either end of a text become numeric
// references; line feeds in notes stay line feeds.
class BookmarkHtmlWriter {
  public:
    static void begin(std::string& out, std::string_view title);
    static void end(std::string& out);

    // A folder of links, at the top level of the file.
    static void beginFolder(std::string& out, std::string_view name);
    static void endFolder(std::string& out);

    // A link at the given depth (0 at the top level, 1 inside a folder); the
    // notes as its description when there are any.
    static void link(std::string& out, int depth, std::string_view name, std::string_view address,
                     std::string_view notes);
};

}  // namespace exchange
